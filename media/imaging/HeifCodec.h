#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// HEIF pictures (HEIC from phones, and AVIF) over libheif: the container's
// header, its primary picture decoded upright (the container's own turns,
// mirrors and crops applied, as HEIF asks), its colour space, and the Exif
// and XMP it carries. A file is read from its path, or from bytes in memory.
// Telling a HEIF file needs no libheif; the rest is done by the HEIF module
// (HeifCodecs), loaded when a HEIF file is first met.
namespace HeifCodec {

// The coding an ftyp box at the head of the bytes names; None when they hold
// no ftyp box of a HEIF picture.
enum class Coding { None, Hevc, Av1, Generic };
Coding codingOf(const QByteArray& head);

// Whether the bytes begin like a HEIF file: an ftyp box naming one of the
// brands of HEIF pictures.
bool isHeif(const QByteArray& head);

// The first bytes of the file at `path` when it is not empty, else of `bytes`.
QByteArray headOf(const QString& path, const QByteArray& bytes);

// What the container says of its primary picture, without decoding it.
struct Header {
    enum class Status {
        Ok,
        // Not a HEIF file libheif can read, or one whose data lie outside
        // the file (cut short).
        Unreadable,
        // A container without a picture in it.
        NoPicture,
        // A picture coded in a way no installed decoder reads.
        NoDecoder,
    };
    Status status = Status::Unreadable;
    QSize size; // as shown, turned and cropped
    bool alpha = false;
    QString reason; // why not, in words for the log
};

// `path` when it is not empty, else `bytes`.
Header header(const QString& path, const QByteArray& bytes);

// The primary picture upright, as ARGB32 (with alpha) or RGB32, its colour
// space set from the container's ICC profile or its colour description; null
// with *error set when it cannot be decoded. A picture more than `maxPixels`
// large is refused before its pixels are decoded.
QImage decode(const QString& path, const QByteArray& bytes, qint64 maxPixels,
              QString* error = nullptr);

// The metadata the container carries for its primary picture: the Exif block
// (from its TIFF header on), the XMP packet and the ICC profile; each empty
// when absent.
struct Metadata {
    QByteArray exif;
    QByteArray xmp;
    QByteArray icc;
};
Metadata metadata(const QString& path, const QByteArray& bytes);

} // namespace HeifCodec
