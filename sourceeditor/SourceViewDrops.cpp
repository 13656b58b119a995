// Pastes and drops of pictures, files, stored posts and links into a source view.
#include "SourceViewDrops.h"

#include "Attachment.h"
#include "AttachmentController.h"
#include "AttachmentLibrary.h"
#include "DraftEditorHost.h"
#include "DroppedPicture.h"
#include "EditorDrops.h"
#include "RVTextView.h"
#include "SourceViewRuns.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RVTextView", text);
}

} // namespace

SourceViewDrops::SourceViewDrops(RVTextView& view) : m_view(view) {}

SourceViewDrops::~SourceViewDrops()
{
    for (Pending* pending : std::as_const(m_imports)) {
        if (pending->import)
            pending->import->cancel();
        delete pending;
    }
}

void SourceViewDrops::setExtended(bool on)
{
    if (m_extended == on)
        return;
    m_extended = on;
    m_view.viewport()->update();
}

void SourceViewDrops::dragEnter(QDragEnterEvent* event)
{
    setExtended(!m_view.isReadOnly() && EditorDrops::offersMedia(event->mimeData()));
    if (m_extended)
        event->acceptProposedAction();
}

void SourceViewDrops::dragMove(QDragMoveEvent* event)
{
    if (!EditorDrops::offersMedia(event->mimeData()) || m_view.isReadOnly()) {
        setExtended(false);
        return;
    }
    setExtended(true);
    event->acceptProposedAction();
}

void SourceViewDrops::dragLeave(QDragLeaveEvent*)
{
    setExtended(false);
}

void SourceViewDrops::refuse(QDropEvent* event)
{
    // Refused here, and by the view too: an ignored drop would go on to it.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

bool SourceViewDrops::drop(QDropEvent* event)
{
    if (!m_extended)
        return false;
    setExtended(false);
    const QMimeData* data = event->mimeData();
    // Where the drop lands, before the caret is kept out of the runs.
    std::optional<int> landing;
    if (!m_view.document()->isEmpty()) {
        const QTextCursor point = m_view.cursorForPosition(event->position().toPoint());
        landing = point.position();
        m_view.setTextCursor(point);
    }

    QList<AttachmentImportItem> items;
    const QStringList files = EditorDrops::localFiles(data);
    if (!files.isEmpty()) {
        items = EditorDrops::itemsForPaths(files);
    } else {
        for (const QString& key : EditorDrops::attachmentKeys(data))
            items.append(AttachmentImportItem::file(key));
    }
    const std::optional<EditorDrops::Address> address = EditorDrops::address(data);
    if (items.isEmpty() && address) {
        const QString absolute = address->written;
        if (EditorDrops::isStoredPostAddress(absolute)) {
            const auto post = EditorDrops::storedPost(absolute);
            if (!post) {
                refuse(event);
                return true;
            }
            // The entries list gives the post's title as the drag's text.
            m_view.customInsertText(
                EditorDrops::storedPostLink(*post, data->hasText() ? data->text() : QString()));
            event->acceptProposedAction();
            return true;
        }
        const QString path = address->url.path();
        if (QFileInfo(path).suffix().isEmpty()) {
            // A run dragged out of this post: its address is the attachment's key.
            if (DraftEditorHost* draft = m_view.draft()) {
                if (const AttachmentPtr attachment = draft->attachmentForKey(absolute)) {
                    moveAttachment(attachment);
                    event->acceptProposedAction();
                    return true;
                }
            }
        } else if (EditorDrops::isPictureAddress(address->url)) {
            items.append(AttachmentImportItem::web(address->url,
                                                   EditorDrops::fetchedPictureName(address->url)));
        }
    } else if (items.isEmpty() && EditorDrops::hasPicture(data)) {
        const QImage picture = EditorDrops::picture(data);
        if (!picture.isNull())
            items.append(AttachmentImportItem::image(picture, DroppedPicture::timeStampedName()));
    }
    m_view.viewport()->update();
    m_view.setFocus(Qt::OtherFocusReason);
    if (!items.isEmpty()) {
        addFromiPhoto(items, landing);
        event->acceptProposedAction();
        return true;
    }
    if (address && !address->title.isEmpty()) {
        m_view.customInsertText(EditorDrops::titledLink(address->written, address->title));
    } else if (data->hasText() && !data->text().isEmpty()) {
        m_view.customInsertText(data->text());
    } else {
        refuse(event);
        return true;
    }
    event->acceptProposedAction();
    return true;
}

bool SourceViewDrops::paste(const QMimeData* data)
{
    // Files copied in a file manager go in as a drop of them would: as
    // attachments (entry files as links), never as their addresses, which
    // would go to the blog as words.
    if (const QStringList files = EditorDrops::localFiles(data); !files.isEmpty()) {
        if (!m_view.isReadOnly())
            addFromiPhoto(EditorDrops::itemsForPaths(files));
        return true;
    }
    // A picture with words beside it is pasted as the words.
    if (!EditorDrops::hasPicture(data) || data->hasText() || data->hasHtml() ||
        data->hasFormat(QStringLiteral("text/rtf")))
        return false;
    const QImage picture = EditorDrops::picture(data);
    if (picture.isNull())
        return true;
    addFromiPhoto({AttachmentImportItem::image(picture, DroppedPicture::timeStampedName())});
    return true;
}

void SourceViewDrops::addFromiPhoto(const QList<AttachmentImportItem>& items,
                                    std::optional<int> position)
{
    if (items.isEmpty())
        return;
    auto* library = dynamic_cast<AttachmentController*>(AttachmentLibrary::sharedInstance());
    if (!library) {
        if (DraftEditorHost* draft = m_view.draft())
            draft->showMessage(tr("The attachment library is not available: nothing was "
                                  "attached."));
        return;
    }
    const QTextCursor selection = m_view.textCursor();
    auto* pending = new Pending;
    pending->at = QTextCursor(m_view.document());
    pending->at.setPosition(position.value_or(selection.selectionStart()));
    pending->keptLength = position ? 0 : selection.selectionEnd() - selection.selectionStart();
    pending->import = new AttachmentImport(*library, items, &m_view);
    m_imports.append(pending);
    QObject::connect(
        pending->import, &AttachmentImport::itemDone, &m_view,
        [pending](int, const AttachmentImportResult& result) { pending->results.append(result); });
    QObject::connect(pending->import, &AttachmentImport::finished, &m_view, [this, pending] {
        m_imports.removeOne(pending);
        if (pending->import)
            pending->import->deleteLater();
        insertImported(*pending);
        delete pending;
    });
    pending->import->start();
}

void SourceViewDrops::insertImported(Pending& pending)
{
    DraftEditorHost* draft = m_view.draft();
    QStringList failures;
    QTextCursor cursor = pending.at;
    qsizetype kept = pending.keptLength;
    // Never inside an attachment run: at the end of the text then.
    const qsizetype position = cursor.position();
    if (const auto run = m_view.runAt(position); run && run->start < position) {
        cursor.movePosition(QTextCursor::End);
        kept = 0;
    }
    cursor.clearSelection();
    QString firstKey;
    bool inserted = false;
    for (const AttachmentImportResult& result : std::as_const(pending.results)) {
        if (!result.failure.isEmpty()) {
            failures.append(result.failure);
            continue;
        }
        if (!inserted)
            cursor.beginEditBlock();
        inserted = true;
        if (result.attachment) {
            const QString key = result.attachment->uniqueID();
            if (draft)
                draft->addAttachment(result.attachment, false);
            if (firstKey.isEmpty())
                firstKey = key;
            cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
            m_view.m_runs->insertStored(cursor, key);
            cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
        } else {
            cursor.insertText(result.markup, QTextCharFormat());
        }
    }
    if (inserted) {
        cursor.endEditBlock();
        m_view.setSelectedRange(cursor.position(), kept);
        // Typing goes on plain; a format set on the selection would be a step.
        m_view.plainTypingAtCaret();
    }
    if (draft && !failures.isEmpty())
        draft->showMessage(failures.join(u'\n'));
    if (draft && !firstKey.isEmpty() &&
        UserDefaults::sharedInstance().boolean(QStringLiteral("attachment_sheet_on_add")))
        draft->displayAttachmentSheet(firstKey);
}

bool SourceViewDrops::moveAttachment(const AttachmentPtr& attachment)
{
    if (!attachment)
        return false;
    const QString key = attachment->uniqueID();
    QTextCursor caret = m_view.textCursor();
    qsizetype at = caret.selectionStart();
    std::optional<AttachmentRuns::Run> found;
    for (const AttachmentRuns::Run& run : m_view.linkRuns()) {
        if (run.key == key) {
            found = run;
            break;
        }
    }
    QTextCursor cursor(m_view.document());
    cursor.beginEditBlock();
    if (found) {
        if (at > found->start)
            at = std::max(found->start, at - found->length);
        cursor.setPosition(int(found->start));
        cursor.setPosition(int(found->end()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.setPosition(int(at));
    m_view.m_runs->insertStored(cursor, key);
    cursor.endEditBlock();
    m_view.setTextCursor(cursor);
    m_view.plainTypingAtCaret();
    return true;
}

void SourceViewDrops::selectAttachment()
{
    auto* dialog = new QFileDialog(&m_view, tr("Attach File"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::fileSelected, &m_view, [this](const QString& path) {
        addFromiPhoto(EditorDrops::itemsForPaths({path}));
    });
    dialog->open();
}
