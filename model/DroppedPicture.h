#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A picture that reaches a draft without a file of its own (a pasted
// screenshot, image data dropped from another program, an image fetched from
// an address) is written here: each one into a fresh owner-only folder under
// "dropped" in the media cache. Two pictures of one minute so never share a
// file, nobody else can plant a link where one is written, and the file keeps
// the name the user and the server see. Once the attachment has its cache copy
// the folder goes (remove).
namespace DroppedPicture {

// "%04d%02d%02d%02d%02d.jpg" of `now`'s local year, month, day, hour, minute:
// the name a pasted or dropped picture is shown and uploaded under.
QString timeStampedName(const QDateTime& now = QDateTime::currentDateTime());

// Writes `data` as `fileName` (its last path component only) into a new folder
// (0700) and answers the file's path; empty, with *error in words, when the
// folder or the file cannot be written. The write is checked and synced.
QString write(const QByteArray& data, const QString& fileName, QString* error = nullptr);

// Whether `path` names a file written by write(): directly inside one of the
// folders under "dropped" of the real cache folder, none of them a link.
bool isDroppedFile(const QString& path);

// Deletes the file and its folder when isDroppedFile(path); anything else is
// left alone. Answers whether something was removed.
bool remove(const QString& path);

} // namespace DroppedPicture
