#pragma once

#include "MediaLibraryModel.h"

#include <QString>

// The caption a file brings along, which becomes the alt text of the picture
// or the words of the link it is imported as. Reads the file: off the GUI
// thread as a rule.
namespace MediaCaptions {

// A photo's own caption (XMP description, IPTC caption, Exif description),
// else the file's base name.
QString photo(const QString& path);
// "Artist \"Title\"" from a song's tags; the base name when it has no title.
QString song(const QString& path);
// A movie's title tag, else the base name.
QString movie(const QString& path);
QString of(const QString& path, MediaLibraryModel::Kind kind);

} // namespace MediaCaptions
