#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QKeyEvent;

// The keys of the standard commands, the same under every platform theme. A
// desktop's key scheme (qt6ct's or KDE's, say) may map Close to Ctrl+F4 and
// Quit to no key at all; the program still closes with Ctrl+W, quits with
// Ctrl+Q, saves with Ctrl+S and so on. Where the theme's own keys differ, they
// follow as second shortcuts, unless another command has them as its first.
namespace StandardKeys {

// The program's key for `key` first, then the theme's others; the theme's
// alone for a key the program does not fix.
QList<QKeySequence> shortcuts(QKeySequence::StandardKey key);

// The program's own key for `key`; empty for one it does not fix.
QKeySequence primary(QKeySequence::StandardKey key);

// Gives `action` the shortcuts of `key`.
void apply(QAction* action, QKeySequence::StandardKey key);

// Whether the key event is one of the shortcuts of `key`.
bool matches(const QKeyEvent& event, QKeySequence::StandardKey key);

} // namespace StandardKeys
