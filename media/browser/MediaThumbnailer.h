#pragma once

#include "MediaLibraryModel.h"

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <functional>

// Makes the media browser's thumbnails on a pool of threads, never on the
// GUI thread: the desktop's shared thumbnail cache first (valid while the
// file's modification time is the one it records), then the preview a camera
// embedded in the picture's Exif data, then the picture itself read at the
// size it is shown (QImageReader::setScaledSize); a new one is written back
// to the shared cache. A picture whose header says it has more than
// ImageObject::MaxPixels, or that cannot be read whole, gets no thumbnail
// (the browser shows its kind's icon and its name). Movies show their poster
// frame, made on the pool when asked (makePoster); sounds have none.
//
// The browser asks for the rows it shows and those a screen ahead, in that
// order; files asked for before and no longer wanted are dropped before they
// are read. Thumbnails are kept in memory up to MemoryBytes, the least used
// going first.
class MediaThumbnailer : public QObject {
    Q_OBJECT
public:
    static constexpr int Size = 128;
    static constexpr qint64 MemoryBytes = 64 * 1024 * 1024;

    struct File {
        QString path;
        QDateTime modified; // read on the pool when left invalid
        QString mimeType;
        MediaLibraryModel::Kind kind = MediaLibraryModel::Kind::Photos;
    };

    explicit MediaThumbnailer(QObject* parent = nullptr);
    // Waits for the pictures being read; those not begun are dropped.
    ~MediaThumbnailer() override;

    // The shared cache's folder ($XDG_CACHE_HOME/thumbnails unless set).
    void setCacheFolder(const QString& folder) { m_cacheFolder = folder; }
    QString cacheFolder() const { return m_cacheFolder; }

    // The files wanted now, the most wanted first. Those already in memory
    // or being made are not asked again; those asked before and missing now
    // are dropped unless begun.
    void request(const QList<File>& files);
    // The thumbnail in memory, or a null image.
    QImage cached(const QString& path) const;
    // A movie's poster frame, made on the pool; posterMade follows, with a
    // null image when the file has none.
    void makePoster(const File& file);

    QThreadPool& pool() { return m_pool; }

    // Told on the thread that decodes, before each decode of a file or of a
    // thumbnail (tests count them).
    static void setDecodeObserver(std::function<void(const QString& path)> observer);

    // The thumbnail of a picture file as the pool makes it: from `cacheFolder`
    // when valid there, else from the file (written back there). A null
    // image when none can be had; *caption gets the picture's caption when
    // the file was read.
    static QImage pictureThumbnail(const QString& cacheFolder, const File& file,
                                   QString* caption = nullptr);
    // A movie's poster frame at thumbnail size, written to the cache.
    static QImage moviePoster(const QString& cacheFolder, const File& file);

signals:
    // A thumbnail is in memory now; `caption` when the file was read for it.
    void thumbnailReady(const QString& path, const QString& caption);
    // The file has no thumbnail to show (damaged, too large, or a sound).
    void thumbnailFailed(const QString& path, const QString& caption);
    // A movie has no poster in the cache: the browser asks for one.
    void posterWanted(const QString& path);
    void posterMade(const QString& path, const QImage& poster);

private:
    bool isWanted(const QString& path) const;
    void finished(const QString& path, const QImage& image, const QString& caption, bool ran);

    QThreadPool m_pool;
    QString m_cacheFolder;
    QCache<QString, QImage> m_memory;
    QSet<QString> m_pending; // asked of the pool and not yet answered
    QSet<QString> m_failed;  // files that have no thumbnail to show
    mutable QMutex m_wantedLock;
    QSet<QString> m_wanted; // read by the pool's threads
};
