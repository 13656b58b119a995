#pragma once

#include "RichEditorPage.h"

class QMenu;
class TKWebView;

// The rich editor's right-click menu, once the page has said what was
// clicked: the engine's items less those that open or save a link's target
// and with our Undo and Redo in place of its own,
// the sheet of a picture that is an attachment, Edit Link… and Remove Link on
// a link, and the draft's insertions from the clipboard.
class RichEditorMenu {
public:
    // Adds our items to `menu` (the engine's standard menu) for `target`,
    // what the page says was clicked.
    static void fill(TKWebView& view, QMenu* menu, const RichEditorPage::ContextTarget& target);
    // Selects the link the menu was opened on and opens the link tool on it.
    static void editLink(TKWebView& view);

private:
    static void replaceHistoryItems(TKWebView& view, QMenu* menu);
    // The engine's Paste would put the addresses of files copied in a file
    // manager in as words: ours attaches them (TKWebView::paste).
    static void replacePasteItem(TKWebView& view, QMenu* menu);
};
