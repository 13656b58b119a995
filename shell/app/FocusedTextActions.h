#pragma once

// The Edit menu's commands that act on whatever has the keyboard focus in
// any window: a web page, a text field, a text view, or the find panel's
// search through the focused view.
class FocusedTextActions {
public:
    static void selectAll();
    // `tag` is the find panel's action, as the menu items carry it.
    static void find(int tag);
    static void replace(int tag);
};
