#pragma once

#include "EditorFormatting.h"

#include <QObject>
#include <QString>

class QEvent;
class QKeyEvent;
class RVTag;
class TKWebView;

// The rich editor's editing commands as the menus, the style bar and the
// keys reach them: styles, lists, quotes, alignment and writing direction,
// undo and redo in the page's own history, pastes (as encoded too) and
// custom tags. Each is one step of the page's history, done by the page
// script; here the commands are asked for and the page's notices put in
// words.
class RichEditorCommands : public QObject {
    Q_OBJECT
public:
    explicit RichEditorCommands(TKWebView& view);

    // The style bar's way: `style` on or off (a writing direction only on).
    void applyStyle(EditorFormat style, bool on);
    void setWritingDirection(bool rightToLeft);
    void undo();
    void redo();
    // The clipboard's text shown as written, its lines kept; without text
    // an ordinary paste.
    void pasteAsEncoded();
    // An ordinary paste: refused in words while the post is read-only;
    // files on the clipboard (copied in a file manager) become attachments
    // at the caret, as a drop of them would.
    void paste();
    void applyCustomTag(const RVTag& tag);
    // The Format menu's formats (see EditorFormatting) from the selection's state.
    bool hasFormat(EditorFormat format) const;
    void applyFormat(EditorFormat format);

    // The keys the editor takes before the engine, at its focus proxy:
    // true when `event` was taken.
    bool keyEvent(QEvent* event);

    // The page's notice (see RichEditorPage::notice) told to the draft.
    void notice(const QString& kind, const QString& detail);

    // A step name of the page's, as the menus show it.
    static QString stepName(const QString& name);

private:
    void refuse(const QString& words);
    // A paste key that is ours rather than the page's (see paste()).
    bool isOurPaste(const QKeyEvent* key) const;

    TKWebView& m_view;
};
