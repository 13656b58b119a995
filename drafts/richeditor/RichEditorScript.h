#pragma once

#include <QString>

// The rich editor's page script: its parts (editor.js and those that follow
// it in the editor's resources) in the order they run, wrapped in one
// function so they share its scope and nothing of theirs becomes a global
// of our world, with the paste sanitiser (DOMPurify) and the rule table it
// is set from inside that scope.
namespace RichEditorScript {

// The whole script, read once; empty (and logged) when a part is missing.
const QString& text();

} // namespace RichEditorScript
