#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>

class RVTag;

// A file handed to an editor to insert as an attachment: its path and, from
// the media browser, a caption (the picture's alt text), empty for none.
struct EditorImportItem {
    QString path;
    QString caption;
};

// A link as the link tool makes it: its address and its other attributes in
// the order they are written (title, target, then the user's own).
struct EditorLink {
    QString href;
    QList<QPair<QString, QString>> attributes;
};

// What the Edit menu shows of an editor: what Undo and Redo would do (the
// step's name when the editor names its steps, for "Undo Typing"), whether
// something is selected, and whether the user may change the content.
struct EditorEditState {
    bool canUndo = true;
    bool canRedo = true;
    QString undoName;
    QString redoName;
    bool hasSelection = true;
    bool editable = true;
};

// One editor of a draft window: the rich editor or the HTML source view. The
// draft window and the tools that act on "the focused editor" (custom tags,
// add-ons) reach either one through this interface alone.
//
// Texts cross it in the stored form of a post body: HTML in which each
// attachment stands as its bare key (its uniqueID). An editor shows
// attachments its own way and gives the keys back.
//
// The class that implements it is the editor's widget (or a widget that
// contains it), so that DraftEditor::containing() finds it from the focus
// widget. Main thread only.
class DraftEditor {
public:
    using TextHandler = std::function<void(const QString& text)>;

    virtual ~DraftEditor() = default;

    // The widget the draft window puts in its pane.
    virtual QWidget* editorWidget() = 0;

    // Commits what is being edited and calls `then` once with the whole content.
    // "Commit, then continue": the rich editor answers later, from its page;
    // the source view calls `then` before it returns. An editor destroyed
    // before it answers never calls `then`.
    virtual void commitContent(TextHandler then) = 0;

    // Replaces the whole content. The undo history starts afresh and no change
    // is reported.
    virtual void setContent(const QString& content) = 0;

    // The draft's function to call after each change the user makes to the
    // content (typing, pasting, undoing, commands); empty for none.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    // Calls `then` once with the selected part of the content (empty when
    // nothing is selected), at once or later like commitContent().
    virtual void fetchSelection(TextHandler then) = 0;

    // Puts `text` in place of the selection as one step the user can undo, the
    // caret after it. Add-ons hand their results back through it.
    virtual void replaceSelection(const QString& text) = 0;

    // Selects the whole content; a result for the whole text replaces it then.
    // Editors whose widget has no selectAll() slot override it.
    virtual void selectWholeContent() { QMetaObject::invokeMethod(editorWidget(), "selectAll"); }

    // The widget that implements this editor, which containing() finds again;
    // editorWidget() may be a pane holding it, from which the search upwards
    // never reaches it. Hold it in a QPointer across an answer that comes later.
    static QWidget* widgetOf(DraftEditor* editor) { return dynamic_cast<QWidget*>(editor); }

    // Wraps the selection in a custom tag, as this editor does it.
    virtual void applyCustomTag(const RVTag& tag) = 0;

    // Bold and italic for the selection, as this editor does it: the source
    // view wraps it in <strong> or <em>, the rich editor toggles the style.
    virtual void bold() = 0;
    virtual void italic() = 0;

    // Wraps the selection in a link (markupStart … markupEnd) or, with nothing
    // selected, inserts `text` as the link's words; one step the user can undo.
    virtual void insertLink(const QString& markupStart, const QString& markupEnd,
                            const QString& text)
    {
        Q_UNUSED(markupStart);
        Q_UNUSED(markupEnd);
        Q_UNUSED(text);
    }
    // The rich editor's link: around the selection, or a new one holding
    // `text` (words, encoded) when nothing is selected; a link the selection
    // lies in takes the address and attributes instead. Editors of markup
    // take insertLink() instead.
    virtual void insertURL(const EditorLink& link, const QString& text)
    {
        Q_UNUSED(link);
        Q_UNUSED(text);
    }
    // Calls `then` once with what a new link would hold: the selection.
    virtual void fetchLinkText(TextHandler then) { fetchSelection(std::move(then)); }
    // Puts the attachment's element (or markup) in place of the selection.
    virtual void insertAttachment(const AttachmentPtr& attachment) { Q_UNUSED(attachment); }
    // Inserts each file, in order, as an attachment at the caret: the media
    // browser, the draft's import action and drops hand their files here.
    virtual void addFromiPhoto(const QList<EditorImportItem>& items) { Q_UNUSED(items); }
    // One step back or forward in the editor's undo history.
    virtual void undo() = 0;
    virtual void redo() = 0;
    // See EditorEditState; an editor that knows nothing of it answers that
    // everything may be done.
    virtual EditorEditState editState() const { return {}; }
    // The key of the attachment the user selected in the editor (a picture
    // clicked, a run the caret touches), for the draft's preset commands;
    // empty for none.
    virtual QString selectedAttachmentKey() const { return {}; }
    // Puts the clipboard's text in place of the selection as it is written
    // (its markup characters shown as text), one step the user can undo.
    // Editors that cannot say no.
    virtual bool canPasteAsEncoded() const { return false; }
    virtual void pasteAsEncoded() {}

    // Whether an input method is composing text in the editor: keys then go
    // to it as they come (Tab too).
    virtual bool isComposing() const { return false; }
    // The editor's own buttons (the rich editor's style bar) follow the
    // focus: on while the editor has it. Editors without any ignore it.
    virtual void setButtonsEnabled(bool enabled) { Q_UNUSED(enabled); }

    // The editor that `widget` belongs to: the first widget up from it (itself
    // included) that is a DraftEditor; a web view's focus proxy is its child,
    // so focus inside the rich editor finds it. Null when there is none.
    static DraftEditor* containing(QWidget* widget)
    {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (auto* editor = dynamic_cast<DraftEditor*>(w))
                return editor;
            if (w->isWindow())
                break;
        }
        return nullptr;
    }

protected:
    DraftEditor() = default;
    // For the implementation: tells the draft that the user changed the content.
    void reportChange()
    {
        if (m_changeHandler)
            m_changeHandler();
    }

private:
    std::function<void()> m_changeHandler;
};
