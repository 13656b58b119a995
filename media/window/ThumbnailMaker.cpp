#include "ThumbnailMaker.h"

#include "Attachment.h"
#include "AttachmentsWindowLog.h"
#include "ImageAttachment.h"
#include "ImageObject.h"
#include "MovieAttachment.h"
#include "MovieFile.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {

// About 700 pictures of 96 x 128 pixels.
constexpr int CacheBytes = 32 * 1024 * 1024;

QImage scaledToHeight(const QImage& frame, int size)
{
    if (frame.isNull() || frame.height() <= size)
        return frame;
    return frame.scaledToHeight(size, Qt::SmoothTransformation);
}

} // namespace

ThumbnailMaker::ThumbnailMaker(QObject* parent)
    : QObject(parent), m_decodes(std::make_shared<Counters>())
{
    m_cache.setMaxCost(CacheBytes);
    // Reading pictures must leave the machine usable while a large library scrolls.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    m_pool.setObjectName(QStringLiteral("thumbnails"));
}

ThumbnailMaker::~ThumbnailMaker()
{
    m_queued.clear();
    m_pool.clear();
    m_pool.waitForDone();
}

const QImage& ThumbnailMaker::placeholder()
{
    static const QImage image = [] {
        QImage drawn(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1.5));
        painter.setBrush(QColor(0, 0, 0, 18));
        painter.drawRoundedRect(QRectF(8.5, 8.5, PictureSize - 17, PictureSize - 17), 8, 8);
        return drawn;
    }();
    return image;
}

QImage ThumbnailMaker::picture(const Attachment& attachment)
{
    const QString key = attachment.uniqueID();
    if (const QImage* kept = m_cache.object(key))
        return *kept;
    const auto* movie = dynamic_cast<const MovieAttachment*>(&attachment);
    const bool image = dynamic_cast<const ImageAttachment*>(&attachment) != nullptr;
    if (!movie && !image) {
        // A plain file shows its kind's icon: the theme's, nothing read from the file.
        QImage icon = attachment.cellImageForSize(PictureSize);
        m_cache.insert(key, new QImage(icon), int(std::max<qsizetype>(1, icon.sizeInBytes())));
        return icon;
    }
    if (!m_pending.contains(key)) {
        Request request;
        request.key = key;
        request.path = attachment.filePath();
        request.fileType = movie ? Attachment::MovieFile : Attachment::ImageFile;
        if (movie && movie->timeValue() && movie->timeScale()) {
            request.timeValue = qint64(*movie->timeValue());
            request.timeScale = qint64(*movie->timeScale());
        }
        request.generation = ++m_generation;
        m_pending.insert(key, request.generation);
        m_queued.append(request);
        // The pool starts once the rows being drawn are on screen: the first
        // paint does not wait for threads to start, nor share the processor
        // with them.
        if (m_queued.size() == 1)
            QMetaObject::invokeMethod(this, &ThumbnailMaker::startQueued, Qt::QueuedConnection);
    }
    return placeholder();
}

void ThumbnailMaker::startQueued()
{
    const QList<Request> queued = std::exchange(m_queued, {});
    QPointer<ThumbnailMaker> self(this);
    for (const Request& request : queued) {
        if (m_pending.value(request.key) != request.generation)
            continue; // forgotten since it was asked for
        std::shared_ptr<Counters> counters = m_decodes;
        m_pool.start([self, request, counters] {
            const QImage image = make(request, *counters);
            // The maker waits for its pool before it goes, so `self` is
            // alive here; the queued call is dropped if it went since.
            QMetaObject::invokeMethod(
                self.data(),
                [self, request, image] {
                    if (self)
                        self->deliver(request.key, request.generation, image);
                },
                Qt::QueuedConnection);
        });
    }
}

QImage ThumbnailMaker::make(const Request& request, Counters& counters)
{
    if (request.path.isEmpty())
        return {};
    ++counters.total;
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++counters.onGuiThread;
    if (request.fileType == Attachment::MovieFile) {
        MovieFile movie(request.path);
        if (!movie.isOpen())
            return {};
        QImage frame;
        if (request.timeValue >= 0 && request.timeScale > 0)
            frame = movie.frameAt(request.timeValue, request.timeScale);
        if (frame.isNull())
            frame = movie.posterImage();
        return scaledToHeight(frame, PictureSize);
    }
    ImageObject picture;
    if (!picture.setImagePath(request.path)) {
        qCDebug(lcAttachmentsWindow)
            << "No picture for" << request.path << ":" << picture.errorString();
        return {};
    }
    // Shown sizes are upright already: the height is the one shown.
    if (picture.imageHeight() > PictureSize)
        picture.setScales(true, 0, PictureSize);
    return picture.createImage();
}

void ThumbnailMaker::deliver(const QString& key, quint64 generation, const QImage& image)
{
    if (m_pending.value(key) != generation)
        return; // invalidated while it was made: a newer request runs
    m_pending.remove(key);
    // A file that gives no picture keeps the placeholder, and is not read again.
    const QImage kept = image.isNull() ? placeholder() : image;
    m_cache.insert(key, new QImage(kept), int(std::max<qsizetype>(1, kept.sizeInBytes())));
    emit pictureReady(key);
}

void ThumbnailMaker::invalidate(const QString& key)
{
    m_cache.remove(key);
    m_pending.remove(key);
}
