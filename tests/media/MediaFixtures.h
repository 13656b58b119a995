#pragma once

#include "ImageTestTools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <unistd.h>

// The files the media-browser tests list, read and import, made at test
// time: pictures by Qt (captions written by exiftool), a movie and a song by
// ffmpeg, and the broken kinds a user's folder holds.
namespace plumet::test::media {

inline bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline bool writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that says it is `width` × `height` and holds no pixels at all.
inline QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        QByteArray body = type + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32(body), crc.data());
        return out + body + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", {});
}

inline QImage filled(int width, int height, const QColor& colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Writes the caption into the picture's XMP (and IPTC) with exiftool.
inline bool setCaption(const QString& path, const QString& xmp, const QString& iptc = {})
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    if (!xmp.isEmpty())
        arguments << QStringLiteral("-XMP-dc:Description=") + xmp;
    if (!iptc.isEmpty())
        arguments << QStringLiteral("-IPTC:Caption-Abstract=") + iptc;
    arguments << path;
    return runImageTool(QStringLiteral("exiftool"), arguments);
}

// Stores `preview` as the picture's Exif thumbnail with exiftool.
inline bool setExifThumbnail(const QString& path, const QString& preview)
{
    return runImageTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-ThumbnailImage<=") + preview, path});
}

inline bool symlinkTo(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

} // namespace plumet::test::media
