#include "RichDrops.h"

#include "Attachment.h"
#include "AttachmentController.h"
#include "AttachmentLibrary.h"
#include "DraftEditorHost.h"
#include "DroppedPicture.h"
#include "EditorDrops.h"
#include "RichAttachments.h"
#include "TKWebView.h"
#include "UserDefaults.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace {

using namespace Qt::StringLiterals;

} // namespace

RichDrops::RichDrops(TKWebView& view, RichAttachments& attachments)
    : QObject(&view), m_view(view), m_attachments(attachments)
{
}

RichDrops::~RichDrops()
{
    for (const QPointer<AttachmentImport>& import : std::as_const(m_imports)) {
        if (import)
            import->cancel();
    }
}

bool RichDrops::takes(const QEvent* event) const
{
    const auto* drag = static_cast<const QDropEvent*>(event);
    // A drag inside the editor moves the engine's own content.
    if (auto* source = qobject_cast<QWidget*>(drag->source());
        source && (source == &m_view || m_view.isAncestorOf(source)))
        return false;
    const QMimeData* data = drag->mimeData();
    if (!data)
        return false;
    if (!EditorDrops::localFiles(data).isEmpty() ||
        data->hasFormat(QString::fromLatin1(EditorDrops::AttachmentItemType)))
        return true;
    if (const auto address = EditorDrops::address(data);
        address && EditorDrops::isStoredPostAddress(address->written))
        return true;
    return EditorDrops::hasPicture(data);
}

bool RichDrops::dragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        if (!takes(event))
            return false;
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (m_view.isEditable()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop:
        if (!takes(event))
            return false;
        if (m_view.isEditable())
            return drop(event);
        static_cast<QDropEvent*>(event)->ignore();
        return true;
    default:
        return false;
    }
}

bool RichDrops::drop(QEvent* event)
{
    auto* dropped = static_cast<QDropEvent*>(event);
    const QMimeData* data = dropped->mimeData();
    QList<AttachmentImportItem> items;
    const QStringList files = EditorDrops::localFiles(data);
    if (!files.isEmpty()) {
        items = EditorDrops::itemsForPaths(files);
    } else if (const QStringList keys = EditorDrops::attachmentKeys(data); !keys.isEmpty()) {
        for (const QString& key : keys)
            items.append(AttachmentImportItem::file(key));
    } else if (const auto address = EditorDrops::address(data);
               address && EditorDrops::isStoredPostAddress(address->written)) {
        if (const auto post = EditorDrops::storedPost(address->written))
            items.append(AttachmentImportItem::text(
                EditorDrops::storedPostLink(*post, data->hasText() ? data->text() : QString())));
    }
    if (items.isEmpty() && EditorDrops::hasPicture(data)) {
        const QImage picture = EditorDrops::picture(data);
        if (!picture.isNull())
            items.append(AttachmentImportItem::image(picture, DroppedPicture::timeStampedName()));
    }
    if (items.isEmpty()) {
        // A stored post's address that names none: nothing goes in.
        dropped->setDropAction(Qt::IgnoreAction);
        dropped->accept();
        return true;
    }
    import(items, dropped->position());
    dropped->setDropAction(Qt::CopyAction);
    dropped->accept();
    return true;
}

bool RichDrops::clipboardHoldsFiles()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && !EditorDrops::localFiles(clipboard->mimeData()).isEmpty();
}

void RichDrops::pasteFilesOrPicture()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (const QStringList files = EditorDrops::localFiles(data); !files.isEmpty()) {
        import(EditorDrops::itemsForPaths(files));
        return;
    }
    DraftEditorHost* draft = m_view.draft();
    // Its size as its bytes declare it, before they are decoded: a picture
    // larger than a picture may be in memory is refused in words.
    const QSize declared = declaredPictureSize(data);
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (declared.isValid() && limit > 0 &&
        qint64(declared.width()) * declared.height() * 4 > limit) {
        if (draft)
            draft->showMessage(tr("The picture on the clipboard is too large to paste "
                                  "(%1 × %2 pixels).")
                                   .arg(declared.width())
                                   .arg(declared.height()));
        return;
    }
    const QImage picture = EditorDrops::picture(data);
    if (picture.isNull()) {
        if (draft)
            draft->showMessage(tr("The picture on the clipboard could not be read: nothing was "
                                  "pasted."));
        return;
    }
    import({AttachmentImportItem::image(picture, DroppedPicture::timeStampedName())});
}

QSize RichDrops::declaredPictureSize(const QMimeData* data)
{
    if (!data)
        return {};
    for (const QString& format : data->formats()) {
        if (!format.startsWith("image/"_L1) && format != "application/x-qt-image"_L1)
            continue;
        QByteArray bytes = data->data(format);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        if (const QSize size = reader.size(); size.isValid())
            return size;
    }
    return {};
}

void RichDrops::import(const QList<AttachmentImportItem>& items, std::optional<QPointF> point)
{
    DraftEditorHost* draft = m_view.draft();
    auto* library = dynamic_cast<AttachmentController*>(AttachmentLibrary::sharedInstance());
    if (items.isEmpty())
        return;
    if (!library) {
        if (draft)
            draft->showMessage(tr("The attachment library is not available: nothing was "
                                  "attached."));
        return;
    }
    const int insertion = m_attachments.beginInsert(point);
    auto* running = new AttachmentImport(*library, items, this);
    m_imports.append(running);
    struct Outcome {
        QStringList failures;
        QString firstKey;
    };
    auto outcome = std::make_shared<Outcome>();
    const QPointer<TKWebView> view(&m_view);
    connect(running, &AttachmentImport::itemDone, this,
            [this, insertion, outcome](int, const AttachmentImportResult& result) {
                DraftEditorHost* host = m_view.draft();
                if (!result.failure.isEmpty()) {
                    outcome->failures.append(result.failure);
                } else if (result.attachment) {
                    if (host)
                        host->addAttachment(result.attachment, false);
                    if (outcome->firstKey.isEmpty())
                        outcome->firstKey = result.attachment->uniqueID();
                    m_attachments.insert(result.attachment, insertion, result.preview);
                } else if (!result.markup.isEmpty()) {
                    m_attachments.insertMarkup(result.markup, insertion);
                }
            });
    connect(running, &AttachmentImport::finished, this, [this, running, insertion, outcome] {
        m_attachments.endInsert(insertion);
        m_imports.removeAll(QPointer<AttachmentImport>(running));
        m_longestStep = std::max(m_longestStep, running->longestStepNsecs());
        running->deleteLater();
        DraftEditorHost* host = m_view.draft();
        if (!host)
            return;
        if (!outcome->failures.isEmpty())
            host->showMessage(outcome->failures.join(u'\n'));
        if (!outcome->firstKey.isEmpty() &&
            UserDefaults::sharedInstance().boolean(u"attachment_sheet_on_add"_s))
            host->displayAttachmentSheet(outcome->firstKey);
    });
    running->start();
}
