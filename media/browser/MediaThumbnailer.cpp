#include "MediaThumbnailer.h"

#include "FreedesktopThumbnails.h"
#include "ImageMetadata.h"
#include "ImageObject.h"
#include "ImageOrientation.h"
#include "MediaBrowserLog.h"
#include "MediaCaptions.h"
#include "MovieFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>

namespace {

std::function<void(const QString&)>& decodeObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

void aboutToDecode(const QString& path)
{
    if (const auto& observer = decodeObserver())
        observer(path);
}

// At most Size a side, never larger than the picture.
QSize fitted(QSize size)
{
    if (size.width() <= MediaThumbnailer::Size && size.height() <= MediaThumbnailer::Size)
        return size;
    return size.scaled(MediaThumbnailer::Size, MediaThumbnailer::Size, Qt::KeepAspectRatio)
        .expandedTo(QSize(1, 1));
}

QImage drawable(const QImage& image)
{
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A JPEG whose end marker is missing was cut short: its lower part would show grey.
bool jpegCutShort(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const qint64 tail = std::min<qint64>(file.size(), 4096);
    file.seek(file.size() - tail);
    return !file.read(tail).contains("\xFF\xD9");
}

// The preview a camera stored, upright.
QImage embeddedPreview(const ImageMetadata& metadata, const QString& path)
{
    const QByteArray bytes = metadata.exifThumbnail();
    if (bytes.isEmpty())
        return {};
    aboutToDecode(path);
    QImage preview = QImage::fromData(bytes);
    // Too small to stand for the picture in a cell.
    if (preview.isNull() ||
        std::max(preview.width(), preview.height()) < MediaThumbnailer::Size / 2)
        return {};
    preview = preview.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return ImageOrientation::upright(preview, ImageOrientation::normalized(metadata.orientation()));
}

} // namespace

MediaThumbnailer::MediaThumbnailer(QObject* parent)
    : QObject(parent), m_cacheFolder(FreedesktopThumbnails::defaultFolder())
{
    // A share of the machine, the GUI thread's left alone.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 2));
    m_memory.setMaxCost(int(MemoryBytes / 1024));
}

MediaThumbnailer::~MediaThumbnailer()
{
    {
        QMutexLocker lock(&m_wantedLock);
        m_wanted.clear();
    }
    m_pool.clear();
    m_pool.waitForDone();
}

void MediaThumbnailer::setDecodeObserver(std::function<void(const QString& path)> observer)
{
    decodeObserver() = std::move(observer);
}

QImage MediaThumbnailer::cached(const QString& path) const
{
    const QImage* image = m_memory.object(path);
    return image ? *image : QImage();
}

bool MediaThumbnailer::isWanted(const QString& path) const
{
    QMutexLocker lock(&m_wantedLock);
    return m_wanted.contains(path);
}

void MediaThumbnailer::request(const QList<File>& files)
{
    {
        QMutexLocker lock(&m_wantedLock);
        m_wanted.clear();
        for (const File& file : files)
            m_wanted.insert(file.path);
    }
    int priority = int(files.size());
    for (const File& file : files) {
        --priority;
        if (m_memory.contains(file.path) || m_pending.contains(file.path) ||
            m_failed.contains(file.path))
            continue;
        m_pending.insert(file.path);
        const QString folder = m_cacheFolder;
        m_pool.start(
            [this, asked = file, folder] {
                File file = asked;
                // Scrolled away before its turn: dropped unread.
                if (!isWanted(file.path)) {
                    QMetaObject::invokeMethod(
                        this, [this, path = file.path] { finished(path, {}, {}, false); },
                        Qt::QueuedConnection);
                    return;
                }
                if (!file.modified.isValid())
                    file.modified = QFileInfo(file.path).lastModified();
                QImage image;
                QString caption;
                switch (file.kind) {
                case MediaLibraryModel::Kind::Photos:
                    image = pictureThumbnail(folder, file, &caption);
                    break;
                case MediaLibraryModel::Kind::Movies:
                    aboutToDecode(file.path);
                    image = FreedesktopThumbnails::read(folder, file.path, file.modified);
                    if (image.isNull()) {
                        // The poster is made once the browser asks for it.
                        QMetaObject::invokeMethod(
                            this,
                            [this, path = file.path] {
                                m_pending.remove(path);
                                emit posterWanted(path);
                            },
                            Qt::QueuedConnection);
                        return;
                    }
                    break;
                case MediaLibraryModel::Kind::Audio:
                    caption = MediaCaptions::song(file.path);
                    break;
                }
                image = drawable(image);
                QMetaObject::invokeMethod(
                    this,
                    [this, path = file.path, image, caption] {
                        finished(path, image, caption, true);
                    },
                    Qt::QueuedConnection);
            },
            priority);
    }
}

void MediaThumbnailer::finished(const QString& path, const QImage& image, const QString& caption,
                                bool ran)
{
    m_pending.remove(path);
    if (!ran)
        return;
    if (!image.isNull()) {
        m_memory.insert(path, new QImage(image), std::max<int>(1, int(image.sizeInBytes() / 1024)));
        emit thumbnailReady(path, caption);
        return;
    }
    m_failed.insert(path);
    emit thumbnailFailed(path, caption);
}

void MediaThumbnailer::makePoster(const File& file)
{
    const QString folder = m_cacheFolder;
    m_pool.start(
        [this, asked = file, folder] {
            File file = asked;
            if (!file.modified.isValid())
                file.modified = QFileInfo(file.path).lastModified();
            const QImage poster = drawable(moviePoster(folder, file));
            QMetaObject::invokeMethod(
                this,
                [this, path = file.path, poster] {
                    if (!poster.isNull())
                        m_memory.insert(path, new QImage(poster),
                                        std::max<int>(1, int(poster.sizeInBytes() / 1024)));
                    else
                        m_failed.insert(path);
                    emit posterMade(path, poster);
                },
                Qt::QueuedConnection);
        },
        // Before the pictures waiting: a poster was asked for by name.
        1 << 20);
}

QImage MediaThumbnailer::pictureThumbnail(const QString& cacheFolder, const File& file,
                                          QString* caption)
{
    aboutToDecode(file.path);
    const QImage stored = FreedesktopThumbnails::read(cacheFolder, file.path, file.modified);
    if (!stored.isNull())
        return stored;

    const ImageMetadata metadata = ImageMetadata::fromFile(file.path);
    if (caption) {
        const QString own = metadata.caption();
        *caption = own.isEmpty() ? QFileInfo(file.path).completeBaseName() : own;
    }
    QImage thumbnail = embeddedPreview(metadata, file.path);
    if (thumbnail.isNull()) {
        QImageReader reader(file.path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Judged by its header: a picture too large is never decoded.
        if (!size.isValid() || qint64(size.width()) * size.height() > ImageObject::MaxPixels) {
            qCDebug(lcMediaBrowser) << "no thumbnail for" << file.path << size;
            return {};
        }
        if (reader.format() == "jpeg" && jpegCutShort(file.path))
            return {};
        reader.setScaledSize(fitted(size));
        aboutToDecode(file.path);
        thumbnail = reader.read();
        if (thumbnail.isNull()) {
            qCDebug(lcMediaBrowser) << "no thumbnail for" << file.path << reader.errorString();
            return {};
        }
    }
    if (thumbnail.width() > Size || thumbnail.height() > Size)
        thumbnail = thumbnail.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FreedesktopThumbnails::write(cacheFolder, file.path, file.modified, QFileInfo(file.path).size(),
                                 file.mimeType, thumbnail);
    return thumbnail;
}

QImage MediaThumbnailer::moviePoster(const QString& cacheFolder, const File& file)
{
    aboutToDecode(file.path);
    const QImage stored = FreedesktopThumbnails::read(cacheFolder, file.path, file.modified);
    if (!stored.isNull())
        return stored;
    MovieFile movie(file.path);
    if (!movie.isOpen() || !movie.hasVideo())
        return {};
    aboutToDecode(file.path);
    QImage poster = movie.posterImage();
    if (poster.isNull() || poster.height() <= 0)
        return {};
    poster = poster.scaled(fitted(poster.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FreedesktopThumbnails::write(cacheFolder, file.path, file.modified, QFileInfo(file.path).size(),
                                 file.mimeType, poster);
    return poster;
}
