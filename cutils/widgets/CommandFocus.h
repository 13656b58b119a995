#pragma once

class QWidget;

// The widget a window's commands act on. A menu opened from the keyboard
// (Alt and a letter) takes the focus into the menu bar while it shows; the
// commands still act on the widget that had the focus before, and the menus
// show its state (its selection to cut, its step to undo). Opened by the
// mouse, a menu leaves the focus where it was. Main thread only.
namespace CommandFocus {

// Starts remembering, for every window, its last focus outside its menus.
// Call before the menus need it (when a window with menus is made); again
// does nothing.
void track();

// Whether `widget` is a menu bar or a menu.
bool isMenu(const QWidget* widget);

// The program's focus widget, or while a menu bar or a menu has the keys,
// the widget of the active window that had the focus before. Null when
// there is none.
QWidget* widget();

// The focus widget of the window `window` lies in (kept while another
// window is active), or while its menu bar has the keys the widget that had
// the focus before. Null when the window has no focus widget.
QWidget* widgetIn(const QWidget* window);

} // namespace CommandFocus
