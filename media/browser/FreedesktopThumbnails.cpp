#include "FreedesktopThumbnails.h"

#include "MediaBrowserLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>
#include <array>

namespace FreedesktopThumbnails {

namespace {

quint32 crc32(const QByteArray& bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

QByteArray textChunk(const QByteArray& key, const QByteArray& value)
{
    const QByteArray body = QByteArray("tEXt") + key + '\0' + value;
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(body.size() - 4), chunk.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

// Qt writes a text's key only up to its first colon; the standard's keys
// have two. The chunks go right after the header, where readers look.
QByteArray withText(const QByteArray& png, const QList<std::pair<QByteArray, QByteArray>>& texts)
{
    constexpr qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    if (png.size() < afterHeader || png.mid(12, 4) != "IHDR")
        return {};
    QByteArray chunks;
    for (const auto& [key, value] : texts)
        chunks += textChunk(key, value);
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

// The tEXt chunks before the pixels, by key.
QHash<QByteArray, QByteArray> texts(const QByteArray& png)
{
    QHash<QByteArray, QByteArray> found;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(png.size() - at - 12))
            break;
        if (type == "tEXt") {
            const QByteArray body = png.mid(at + 8, length);
            const qsizetype zero = body.indexOf('\0');
            if (zero > 0)
                found.insert(body.left(zero), body.mid(zero + 1));
        }
        at += 12 + qsizetype(length);
    }
    return found;
}

} // namespace

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails");
}

QString uriOf(const QString& path)
{
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

QString thumbnailPath(const QString& folder, const QString& path)
{
    const QByteArray digest =
        QCryptographicHash::hash(uriOf(path).toUtf8(), QCryptographicHash::Md5).toHex();
    return folder + QStringLiteral("/normal/") + QString::fromLatin1(digest) +
           QStringLiteral(".png");
}

QImage read(const QString& folder, const QString& path, const QDateTime& modified)
{
    QFile file(thumbnailPath(folder, path));
    // A thumbnail is small; anything large there is no thumbnail of ours to read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return {};
    const QByteArray png = file.readAll();
    const QHash<QByteArray, QByteArray> keys = texts(png);
    if (keys.value("Thumb::MTime") != QByteArray::number(modified.toSecsSinceEpoch()) ||
        keys.value("Thumb::URI") != uriOf(path).toUtf8())
        return {};
    QImageReader reader(&file, "png");
    file.seek(0);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 4 * NormalSize || size.height() > 4 * NormalSize)
        return {};
    return reader.read();
}

QString textOf(const QString& thumbnail, const QByteArray& key)
{
    QFile file(thumbnail);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(texts(file.read(64 * 1024)).value(key));
}

bool write(const QString& folder, const QString& path, const QDateTime& modified, qint64 size,
           const QString& mimeType, const QImage& thumbnail)
{
    if (thumbnail.isNull() || !modified.isValid())
        return false;
    // The standard keeps the folders the user's own.
    const QString normal = folder + QStringLiteral("/normal");
    if (!QDir().mkpath(normal))
        return false;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(normal,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QImage picture = thumbnail;
    if (picture.width() > NormalSize || picture.height() > NormalSize)
        picture =
            picture.scaled(NormalSize, NormalSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString target = thumbnailPath(folder, path);
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, "png").write(picture))
            return false;
    }
    const QByteArray bytes =
        withText(encoded, {{"Thumb::URI", uriOf(path).toUtf8()},
                           {"Thumb::MTime", QByteArray::number(modified.toSecsSinceEpoch())},
                           {"Thumb::Size", QByteArray::number(size)},
                           {"Thumb::Mimetype", mimeType.toUtf8()},
                           {"Software", "plumet"}});
    QSaveFile file(target);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCDebug(lcMediaBrowser) << "no thumbnail written for" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace FreedesktopThumbnails
