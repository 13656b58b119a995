#include "FileKinds.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>
#include <algorithm>

namespace cutils {

namespace {

// The type or one of its ancestors lies under `top` ("image/").
bool isUnder(const QMimeType& type, QLatin1String top)
{
    return type.name().startsWith(top) ||
           std::ranges::any_of(type.allAncestors(),
                               [top](const QString& ancestor) { return ancestor.startsWith(top); });
}

bool isPdf(const QMimeType& type)
{
    return type.name().contains(QLatin1String("pdf"));
}

// What a known type stands for: PDF documents are no pictures.
FileContent kindOf(const QMimeType& type)
{
    if (!type.isValid() || type.isDefault() || isPdf(type))
        return FileContent::Other;
    if (isUnder(type, QLatin1String("image/")))
        return FileContent::Picture;
    if (isUnder(type, QLatin1String("video/")))
        return FileContent::Movie;
    if (isUnder(type, QLatin1String("audio/")))
        return FileContent::Sound;
    return FileContent::Other;
}

// Whether the file's name says it is a movie (one of the types it may be).
bool namedAsMovie(const QString& fileName)
{
    const QMimeDatabase mimes;
    const QList<QMimeType> byName = mimes.mimeTypesForFileName(fileName);
    return std::ranges::any_of(
        byName, [](const QMimeType& type) { return kindOf(type) == FileContent::Movie; });
}

} // namespace

QMimeType mimeTypeForFile(const QString& path, QMimeDatabase::MatchMode mode)
{
    const QMimeDatabase mimes;
    if (path.contains(QChar(0)))
        return mimes.mimeTypeForName(QStringLiteral("application/octet-stream"));
    return mimes.mimeTypeForFile(path, mode);
}

FileContent fileContent(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return FileContent::Missing;
    const QFileInfo info(path);
    if (!info.exists())
        return FileContent::Missing;
    // Only a regular file is opened: a FIFO or a device would hang or never end.
    if (!info.isFile())
        return FileContent::NotAFile;
    if (!info.isReadable())
        return FileContent::Unreadable;
    if (info.size() == 0)
        return FileContent::Empty;
    const QMimeType type = mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (type.isValid() && !type.isDefault())
        return kindOf(type);
    // Bytes of no known signature: some picture formats (TGA) and movie
    // formats have none, and are known by their name once a reader agrees.
    if (QImageReader(path).canRead())
        return FileContent::Picture;
    if (!info.suffix().isEmpty() && namedAsMovie(info.fileName()))
        return FileContent::Movie;
    return FileContent::Other;
}

FileContent contentByName(const QString& path)
{
    return kindOf(mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

bool isImage(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    if (QFileInfo::exists(path))
        return fileContent(path) == FileContent::Picture;
    return contentByName(path) == FileContent::Picture;
}

bool isMovie(const QString& path)
{
    return fileContent(path) == FileContent::Movie;
}

} // namespace cutils
