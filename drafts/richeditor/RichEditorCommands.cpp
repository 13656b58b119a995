#include "RichEditorCommands.h"

#include "DraftEditorHost.h"
#include "RVTag.h"
#include "RichDrops.h"
#include "RichEditorLog.h"
#include "StandardKeys.h"
#include "TKWebView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>

namespace {

using namespace Qt::StringLiterals;

bool isPasteAsEncoded(const QKeyEvent* key)
{
    return key->key() == Qt::Key_V &&
           (key->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

RichEditorCommands::RichEditorCommands(TKWebView& view) : QObject(&view), m_view(view) {}

QString RichEditorCommands::stepName(const QString& name)
{
    // The page names its steps in English; these are the words the menus show.
    static const QHash<QString, const char*> names{
        {u"Typing"_s, QT_TR_NOOP("Typing")},
        {u"Bold"_s, QT_TR_NOOP("Bold")},
        {u"Italic"_s, QT_TR_NOOP("Italic")},
        {u"Underline"_s, QT_TR_NOOP("Underline")},
        {u"Align Left"_s, QT_TR_NOOP("Align Left")},
        {u"Center"_s, QT_TR_NOOP("Center")},
        {u"Align Right"_s, QT_TR_NOOP("Align Right")},
        {u"Justify"_s, QT_TR_NOOP("Justify")},
        {u"Block Quote"_s, QT_TR_NOOP("Block Quote")},
        {u"Numbered List"_s, QT_TR_NOOP("Numbered List")},
        {u"Bulleted List"_s, QT_TR_NOOP("Bulleted List")},
        {u"List"_s, QT_TR_NOOP("List")},
        {u"Writing Direction"_s, QT_TR_NOOP("Writing Direction")},
        {u"Paste"_s, QT_TR_NOOP("Paste")},
        {u"Paste as Encoded"_s, QT_TR_NOOP("Paste as Encoded")},
        {u"Cut"_s, QT_TR_NOOP("Cut")},
        {u"Drop"_s, QT_TR_NOOP("Drop")},
        {u"Drag"_s, QT_TR_NOOP("Drag")},
        {u"Link"_s, QT_TR_NOOP("Link")},
        {u"Remove Link"_s, QT_TR_NOOP("Remove Link")},
        {u"Resize"_s, QT_TR_NOOP("Resize")},
        {u"Custom Tag"_s, QT_TR_NOOP("Custom Tag")},
        {u"Replace"_s, QT_TR_NOOP("Replace")},
        {u"Change"_s, QT_TR_NOOP("Change")},
    };
    const auto found = names.constFind(name);
    return found == names.cend() ? name : tr(found.value());
}

void RichEditorCommands::applyStyle(EditorFormat style, bool on)
{
    m_view.editorPage()->setFormat(style, on);
}

bool RichEditorCommands::hasFormat(EditorFormat format) const
{
    using F = EditorFormat;
    const RichSelectionState& state = m_view.selectionState();
    QString alignment = state.alignment;
    if (alignment.isEmpty())
        alignment = m_view.defaultAlignment();
    if (alignment.isEmpty())
        alignment = u"left"_s;
    switch (format) {
    case F::Bold:
        return state.bold;
    case F::Italic:
        return state.italic;
    case F::Underline:
        return state.underline;
    case F::AlignLeft:
        return alignment == "left"_L1;
    case F::AlignCenter:
        return alignment == "center"_L1;
    case F::AlignRight:
        return alignment == "right"_L1;
    case F::Justify:
        return alignment == "justify"_L1;
    case F::BlockQuote:
        return state.blockquote;
    case F::NumberedList:
        return state.orderedList;
    case F::BulletedList:
        return state.unorderedList;
    case F::LeftToRight:
        return state.hasSelection && state.direction != "rtl"_L1;
    case F::RightToLeft:
        return state.direction == "rtl"_L1;
    }
    return false;
}

void RichEditorCommands::applyFormat(EditorFormat format)
{
    switch (format) {
    case EditorFormat::Bold:
    case EditorFormat::Italic:
    case EditorFormat::Underline:
    case EditorFormat::BlockQuote:
        return m_view.editorPage()->toggleFormat(format);
    default:
        return applyStyle(format, true);
    }
}

void RichEditorCommands::setWritingDirection(bool rightToLeft)
{
    applyStyle(rightToLeft ? EditorFormat::RightToLeft : EditorFormat::LeftToRight, true);
}

void RichEditorCommands::undo()
{
    m_view.editorPage()->undo();
}

void RichEditorCommands::redo()
{
    m_view.editorPage()->redo();
}

void RichEditorCommands::refuse(const QString& words)
{
    if (DraftEditorHost* draft = m_view.draft())
        draft->showMessage(words);
    else
        qCInfo(lcRichEditor) << words;
}

void RichEditorCommands::pasteAsEncoded()
{
    if (!m_view.isEditable()) {
        refuse(tr("This post cannot be changed here: nothing was pasted."));
        return;
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText()) {
        paste();
        return;
    }
    m_view.editorPage()->pasteAsEncoded(data->text());
}

void RichEditorCommands::paste()
{
    if (!m_view.isEditable()) {
        refuse(tr("This post cannot be changed here: nothing was pasted."));
        return;
    }
    // Files copied in a file manager go in as attachments, as if dropped:
    // their addresses never reach the page as words.
    if (RichDrops::clipboardHoldsFiles()) {
        m_view.drops()->pasteFilesOrPicture();
        return;
    }
    // The page takes the engine's paste event and does the rest.
    m_view.triggerPageAction(QWebEnginePage::Paste);
}

void RichEditorCommands::applyCustomTag(const RVTag& tag)
{
    // A caret on a block's placeholder selects it first: the tag takes its
    // place. The selection goes into the tag as the markup it is, so its own
    // styles and any "<" in its words survive; the clipboard is read when
    // the page answers, as the user sees it then.
    QPointer<TKWebView> view(&m_view);
    m_view.editorPage()->prepareCustomTag(
        [view, tag = tag.copy()](const PageAnswer<bool>& placeholder) {
            if (!view || !tag)
                return;
            view->fetchSelection([view, tag, onPlaceholder = placeholder.value.value_or(false)](
                                     const QString& selection) {
                if (!view)
                    return;
                const QClipboard* clipboard = QGuiApplication::clipboard();
                const QString markup = tag->markupString(onPlaceholder ? QString() : selection,
                                                         clipboard ? clipboard->text() : QString());
                view->editorPage()->applyCustomTag(markup);
            });
        });
}

bool RichEditorCommands::isOurPaste(const QKeyEvent* key) const
{
    // A paste into a post that cannot change is refused in words; files on
    // the clipboard are attached. Anything else is the page's own paste.
    return StandardKeys::matches(*key, QKeySequence::Paste) &&
           (!m_view.isEditable() || RichDrops::clipboardHoldsFiles());
}

bool RichEditorCommands::keyEvent(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Ours, not the engine's (its history knows nothing of our steps,
        // its paste without styles is not ours) nor a window's command.
        if (isPasteAsEncoded(key) || StandardKeys::matches(*key, QKeySequence::Undo) ||
            StandardKeys::matches(*key, QKeySequence::Redo) || isOurPaste(key)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        if (isPasteAsEncoded(key)) {
            pasteAsEncoded();
            return true;
        }
        if (StandardKeys::matches(*key, QKeySequence::Undo)) {
            undo();
            return true;
        }
        if (StandardKeys::matches(*key, QKeySequence::Redo)) {
            redo();
            return true;
        }
        if (isOurPaste(key)) {
            paste();
            return true;
        }
        return false;
    case QEvent::KeyRelease:
        // Tab never reaches the engine on its way up.
        return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    default:
        return false;
    }
}

void RichEditorCommands::notice(const QString& kind, const QString& detail)
{
    if (kind == "historyCleared"_L1)
        refuse(tr("The post changed in a way the editor's history cannot follow; its undo "
                  "history was cleared. The post is as you see it."));
    else if (kind == "pasteTooLarge"_L1)
        refuse(tr("The clipboard holds too much markup to paste here (%1 MB). Paste it in the "
                  "HTML view.")
                   .arg(detail));
    else if (kind == "nothingToPaste"_L1)
        refuse(tr("Nothing on the clipboard could be pasted."));
    else if (kind == "readOnly"_L1)
        refuse(tr("This post cannot be changed here: nothing was pasted."));
}
