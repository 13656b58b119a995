#include "MediaCaptions.h"

#include "ImageMetadata.h"
#include "MovieFile.h"

#include <QFileInfo>

namespace MediaCaptions {

namespace {

QString baseName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

QString photo(const QString& path)
{
    const QString caption = ImageMetadata::fromFile(path).caption();
    return caption.isEmpty() ? baseName(path) : caption;
}

QString song(const QString& path)
{
    const MovieFile file(path);
    const QString title = file.tag("title");
    if (title.isEmpty())
        return baseName(path);
    const QString artist = file.tag("artist");
    return artist.isEmpty() ? title : QStringLiteral("%1 \"%2\"").arg(artist, title);
}

QString movie(const QString& path)
{
    const QString title = MovieFile(path).tag("title");
    return title.isEmpty() ? baseName(path) : title;
}

QString of(const QString& path, MediaLibraryModel::Kind kind)
{
    switch (kind) {
    case MediaLibraryModel::Kind::Audio:
        return song(path);
    case MediaLibraryModel::Kind::Movies:
        return movie(path);
    case MediaLibraryModel::Kind::Photos:
        break;
    }
    return photo(path);
}

} // namespace MediaCaptions
