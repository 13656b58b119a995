#pragma once

#include <QMimeDatabase>
#include <QString>

// Tests of what a file on disk holds, by its content type.
namespace cutils {

// What a file holds as far as attaching it goes, told by its bytes: a name
// that says ".jpg" makes no text file a picture, and a WebP picture named
// ".jpg" is a picture all the same.
enum class FileContent {
    Missing,    // nothing at the path
    NotAFile,   // a folder, a device, a pipe: never opened
    Unreadable, // a regular file the user may not read
    Empty,      // a regular file of no bytes
    Picture,    // an image type by content (whether our readers decode it or not)
    Movie,      // a video type by content, or unknown bytes in a file named as a movie
    Sound,      // an audio type by content
    Other,      // anything else: text, a PDF, an archive
};
FileContent fileContent(const QString& path);
// What the file's name alone says it is (Picture, Movie, Sound or Other);
// nothing is opened.
FileContent contentByName(const QString& path);

// A picture by its content (fileContent); a path where no file is yet is
// judged by its extension alone. PDF documents never count.
bool isImage(const QString& path);

// An existing movie file by its content (fileContent); false where no file is.
bool isMovie(const QString& path);

// The content type of a file, as QMimeDatabase finds it. A path that no file can
// have (one holding a NUL character, as a damaged stored record may) gives the
// default type without asking the database, which crashes on such a name.
QMimeType mimeTypeForFile(const QString& path,
                          QMimeDatabase::MatchMode mode = QMimeDatabase::MatchDefault);

} // namespace cutils
