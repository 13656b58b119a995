#pragma once

#include <QString>

// The state of the rich editor's selection as the style bar and the menus
// show it, with the editor's history: what Undo and Redo would do.
struct RichSelectionState {
    bool hasSelection = false; // a selection or caret lies in the content
    bool collapsed = true;     // it is a caret
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // The computed alignment keyword ("left", "right", "center", "justify"),
    // empty when there is no selection.
    QString alignment;
    // The writing direction of the selection's line: "rtl" or "ltr", empty
    // when there is no selection.
    QString direction;
    bool blockquote = false;
    bool orderedList = false;
    bool unorderedList = false;
    bool canUndo = false;
    bool canRedo = false;
    // What the step Undo or Redo would take back or do again, in English as
    // the page names it ("Typing", "Paste"); empty when there is none.
    QString undoName;
    QString redoName;
    // The id (an attachment's key) of the picture selected, or of the movie
    // or file link the selection lies in; empty for none.
    QString attachmentKey;
    bool editable = true;   // the user may change the content
    bool composing = false; // an input method is composing text

    // Null fields are read as false or empty.
    static RichSelectionState fromJson(const QString& json);
    friend bool operator==(const RichSelectionState&, const RichSelectionState&) = default;
};
