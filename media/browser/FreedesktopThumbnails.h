#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

// The thumbnail cache every desktop program shares
// ($XDG_CACHE_HOME/thumbnails, the freedesktop.org Thumbnail Managing
// Standard): a file's thumbnail is a PNG named after the MD5 of the file's
// URI, and holds that URI and the file's modification time; it counts only
// while that time is still the file's.
namespace FreedesktopThumbnails {

// The "normal" size: thumbnails fit in 128 × 128.
constexpr int NormalSize = 128;

// $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails without it).
QString defaultFolder();
// The file's URI as the standard writes it: file:// and the path, percent-encoded.
QString uriOf(const QString& path);
// <folder>/normal/<MD5 of the URI>.png
QString thumbnailPath(const QString& folder, const QString& path);

// The cached thumbnail of the file modified at `modified`, or a null image
// when there is none or it is stale (another modification time or URI).
QImage read(const QString& folder, const QString& path, const QDateTime& modified);

// A text the thumbnail file holds ("Thumb::URI", "Thumb::MTime", …), or "".
QString textOf(const QString& thumbnail, const QByteArray& key);

// Writes the thumbnail (at most 128 pixels a side) with the URI, the
// modification time, the size and type of the file, atomically and readable
// by the user alone; false when it could not be written.
bool write(const QString& folder, const QString& path, const QDateTime& modified, qint64 size,
           const QString& mimeType, const QImage& thumbnail);

} // namespace FreedesktopThumbnails
