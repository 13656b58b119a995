#include "AttachmentImport.h"

#include "Attachment.h"
#include "AttachmentAdder.h"
#include "AttachmentController.h"
#include "DroppedPicture.h"
#include "FileKinds.h"
#include "ImageAttachment.h"
#include "ImageEncoder.h"
#include "MediaCache.h"
#include "MediaDownloads.h"
#include "ModelLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <utility>

namespace {

// The largest converted copy handed to an editor with its bytes.
constexpr qint64 MaxPreviewBytes = 1024 * 1024;

// Runs `work` on a pool thread and `then` with its answer on the main
// thread, unless the import went meanwhile.
template <class Result>
void onPool(const std::shared_ptr<bool>& alive, QObject* context, std::function<Result()> work,
            std::function<void(Result)> then)
{
    AttachmentImport::pool().start(
        [alive, context, work = std::move(work), then = std::move(then)]() mutable {
            if (!*alive)
                return;
            Result result = work();
            QMetaObject::invokeMethod(
                context,
                [alive, then = std::move(then), result = std::move(result)]() mutable {
                    if (*alive)
                        then(std::move(result));
                },
                Qt::QueuedConnection);
        });
}

} // namespace

AttachmentImportItem AttachmentImportItem::file(const QString& path, const QString& caption)
{
    AttachmentImportItem item;
    item.kind = Kind::File;
    item.path = path;
    item.caption = caption;
    return item;
}

AttachmentImportItem AttachmentImportItem::image(const QImage& picture, const QString& name)
{
    AttachmentImportItem item;
    item.kind = Kind::Picture;
    item.picture = picture;
    item.name = name;
    return item;
}

AttachmentImportItem AttachmentImportItem::web(const QUrl& address, const QString& name)
{
    AttachmentImportItem item;
    item.kind = Kind::Address;
    item.address = address;
    item.name = name;
    return item;
}

AttachmentImportItem AttachmentImportItem::text(const QString& markup)
{
    AttachmentImportItem item;
    item.kind = Kind::Markup;
    item.markup = markup;
    return item;
}

AttachmentImport::AttachmentImport(AttachmentController& library, QList<AttachmentImportItem> items,
                                   QObject* parent)
    : QObject(parent), m_library(library), m_items(std::move(items)),
      m_alive(std::make_shared<bool>(true))
{
    qRegisterMetaType<AttachmentImportResult>();
    m_slots.resize(m_items.size());
}

AttachmentImport::~AttachmentImport()
{
    *m_alive = false;
}

QThreadPool& AttachmentImport::pool()
{
    static QThreadPool* pictures = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("attachment pictures"));
        // Two cores stay for the window's thread and the editor's page, which
        // show each picture as it comes.
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
        return made;
    }();
    return *pictures;
}

void AttachmentImport::start()
{
    if (m_began)
        return;
    m_began = true;
    for (int index = 0; index < m_items.size(); ++index) {
        const AttachmentImportItem& item = m_items.at(index);
        switch (item.kind) {
        case AttachmentImportItem::Kind::File:
            queueFile(index, item.path, false);
            break;
        case AttachmentImportItem::Kind::Picture:
            encode(index);
            break;
        case AttachmentImportItem::Kind::Address:
            fetch(index);
            break;
        case AttachmentImportItem::Kind::Markup:
            m_slots[index].result = AttachmentImportResult{nullptr, item.markup, {}, {}};
            break;
        }
    }
    // Nothing is reported before start() has returned.
    QTimer::singleShot(0, this, [this] {
        m_started = true;
        deliver();
    });
}

void AttachmentImport::cancel()
{
    m_cancelled = true;
    *m_alive = false;
    m_files.clear();
}

void AttachmentImport::queueFile(int index, const QString& path, bool dropped)
{
    m_files.append({index, path, dropped});
    if (!m_taking) {
        m_taking = true;
        QTimer::singleShot(0, this, &AttachmentImport::takeNextFile);
    }
}

void AttachmentImport::takeNextFile()
{
    // One file a turn: the window answers between them however many come.
    // The first one has the pool to itself until it shows: the user sees
    // it at once, and the others follow.
    if (m_cancelled || m_files.isEmpty() || m_leading) {
        m_taking = false;
        return;
    }
    const QueuedFile next = m_files.takeFirst();
    QElapsedTimer step;
    step.start();
    if (!m_ledOnce) {
        m_ledOnce = true;
        m_leading = true;
        m_leader = next.index;
    }
    takeFile(next.index, next.path, next.dropped);
    noteStep(step);
    if (m_files.isEmpty() || m_leading)
        m_taking = false;
    else
        QTimer::singleShot(0, this, &AttachmentImport::takeNextFile);
}

void AttachmentImport::takeFile(int index, const QString& path, bool dropped)
{
    const QFileInfo file(path);
    if (const QString refusal = AttachmentAdder::refusalFor(path); !refusal.isEmpty()) {
        // Not a regular file: the key of a library attachment, or nothing.
        if (!file.isFile()) {
            if (AttachmentPtr known = m_library.attachmentForKey(path)) {
                settle(index, {known, {}, {}, {}});
                return;
            }
        }
        settle(index, {nullptr, {}, refusal, {}});
        return;
    }
    // A picture's copy into the media cache is made on the pool: a large
    // photo would hold the window while its bytes go to disk. What the file
    // holds says whether it is a picture, not its name.
    const QString cache = MediaCache::folder();
    if (!cache.isEmpty() && cutils::fileContent(path) == cutils::FileContent::Picture) {
        auto image = std::make_shared<ImageAttachment>();
        const QString suffix = file.suffix();
        const QString copy =
            cache + u'/' + image->uniqueID() + (suffix.isEmpty() ? QString() : u'.' + suffix);
        const std::shared_ptr<bool> alive = m_alive;
        onPool<bool>(
            m_alive, this,
            [path, copy, alive] {
                const bool copied = MediaCache::copyFile(path, copy);
                // Made for an import that went meanwhile: nobody owns it.
                if (copied && !*alive)
                    QFile::remove(copy);
                return copied;
            },
            [this, index, path, dropped, image, copy](bool copied) {
                QElapsedTimer step;
                step.start();
                // Without its copy the record copies the file itself.
                image->initWithPath(copied ? copy : path);
                image->setFileName(QFileInfo(path).fileName());
                AttachmentAdder(m_library).prepare(*image);
                adoptFile(index, image, path, dropped);
                noteStep(step);
            });
        return;
    }
    QString refusal;
    const AttachmentPtr attachment = AttachmentAdder(m_library).makeAttachment(path, &refusal);
    if (!attachment) {
        settle(index, {nullptr, {}, refusal, {}});
        return;
    }
    adoptFile(index, attachment, path, dropped);
}

void AttachmentImport::adoptFile(int index, const AttachmentPtr& attachment, const QString& path,
                                 bool dropped)
{
    if (m_cancelled) {
        attachment->setFilePath(QString());
        return;
    }
    if (const QString refusal = AttachmentAdder::refusalOf(*attachment, path); !refusal.isEmpty()) {
        // Too large for the media core, or damaged: its copy goes again.
        attachment->setFilePath(QString());
        if (dropped)
            DroppedPicture::remove(path);
        settle(index, {nullptr, {}, refusal, {}});
        return;
    }
    const QString caption = m_items.at(index).caption;
    if (!caption.isEmpty())
        attachment->setAlt(caption);
    m_library.insertAttachment(-1, attachment);
    // Once the attachment has its copy, the picture's own folder goes.
    if (dropped && attachment->filePath() != path)
        DroppedPicture::remove(path);
    convert(index, attachment);
}

void AttachmentImport::convert(int index, const AttachmentPtr& attachment)
{

    auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment);
    const ImageAttachment::CopyMaker maker =
        image ? image->convertedCopyMaker() : ImageAttachment::CopyMaker();
    if (!maker) {
        settle(index, {attachment, {}, {}, {}});
        return;
    }
    const quint64 settings = maker.settings;
    struct Made {
        QString path;
        QByteArray bytes;
    };
    const std::function<QString()> make = maker.make;
    const std::shared_ptr<bool> alive = m_alive;
    onPool<Made>(
        m_alive, this,
        [make, alive] {
            Made made{make(), {}};
            if (!*alive && !made.path.isEmpty()) {
                QFile::remove(made.path);
                return Made{};
            }
            // A copy for the web is small: read here, not on the window's thread.
            QFile file(made.path);
            if (!made.path.isEmpty() && file.size() <= MaxPreviewBytes &&
                file.open(QIODevice::ReadOnly))
                made.bytes = file.readAll();
            return made;
        },
        [this, index, image, settings](Made made) {
            QElapsedTimer step;
            step.start();
            const bool taken = image->adoptConvertedCopy(made.path, settings);
            settle(index, {image, {}, {}, taken ? made.bytes : QByteArray()});
            noteStep(step);
        });
}

void AttachmentImport::encode(int index)
{
    const AttachmentImportItem& item = m_items.at(index);
    const QImage picture = item.picture;
    const QString name = item.name.isEmpty() ? DroppedPicture::timeStampedName() : item.name;
    onPool<QByteArray>(
        m_alive, this,
        [picture] {
            QString error;
            // As a picture taken from another program comes: at full quality.
            return ImageEncoder::jpeg(picture, 1.0, &error);
        },
        [this, index, name](QByteArray bytes) {
            if (bytes.isEmpty()) {
                settle(index, {nullptr, {}, tr("The picture could not be converted."), {}});
                return;
            }
            QString error;
            const QString path = DroppedPicture::write(bytes, name, &error);
            if (path.isEmpty()) {
                settle(index, {nullptr, {}, error, {}});
                return;
            }
            queueFile(index, path, true);
        });
}

void AttachmentImport::fetch(int index)
{
    const AttachmentImportItem& item = m_items.at(index);
    const QUrl address = item.address;
    const QString shown = address.toDisplayString();
    MediaDownloads* downloads = MediaDownloads::sharedInstance();
    if (!downloads) {
        settle(index,
               {nullptr, {}, tr("The picture at %1 cannot be fetched here.").arg(shown), {}});
        return;
    }
    const QString name = item.name;
    const std::shared_ptr<bool> alive = m_alive;
    downloads->fetch(
        address, MediaDownloads::TimeOutSeconds, MediaDownloads::MaxBytes, this,
        [this, alive, index, name, shown](const QByteArray& bytes, const QString& error) {
            if (!*alive)
                return;
            if (bytes.isEmpty()) {
                settle(index, {nullptr,
                               {},
                               tr("The picture at %1 did not come: %2")
                                   .arg(shown, error.isEmpty() ? tr("nothing came back.") : error),
                               {}});
                return;
            }
            QBuffer buffer;
            buffer.setData(bytes);
            if (!QImageReader(&buffer).canRead()) {
                settle(index, {nullptr, {}, tr("%1 is no picture.").arg(shown), {}});
                return;
            }
            QString why;
            const QString path = DroppedPicture::write(bytes, name, &why);
            if (path.isEmpty()) {
                settle(index, {nullptr, {}, why, {}});
                return;
            }
            queueFile(index, path, true);
        });
}

void AttachmentImport::settle(int index, AttachmentImportResult result)
{
    if (m_cancelled || index < 0 || index >= m_slots.size())
        return;
    if (m_leading && index == m_leader) {
        // The others may go now.
        m_leading = false;
        if (!m_files.isEmpty() && !m_taking) {
            m_taking = true;
            QTimer::singleShot(0, this, &AttachmentImport::takeNextFile);
        }
    }
    if (!result.failure.isEmpty())
        qCInfo(lcModel).noquote() << "Not attached:" << result.failure;
    m_slots[index].result = std::move(result);
    deliver();
}

void AttachmentImport::deliver()
{
    if (!m_started || m_finished)
        return;
    const QPointer<AttachmentImport> self(this);
    while (m_next < m_slots.size() && m_slots.at(m_next).result) {
        const int index = m_next++;
        emit itemDone(index, *m_slots.at(index).result);
        if (!self || m_cancelled)
            return;
    }
    if (m_next == m_slots.size()) {
        m_finished = true;
        AttachmentAdder(m_library).finishAddFile();
        emit finished();
    }
}

void AttachmentImport::noteStep(const QElapsedTimer& step)
{
    m_longestStep = std::max(m_longestStep, step.nsecsElapsed());
}
