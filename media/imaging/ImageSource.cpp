#include "ImageSource.h"

#include "HeifCodec.h"
#include "Jpeg2000Codec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <zlib.h>

namespace {

// Readers may allocate this much (MB): enough for the largest picture allowed.
constexpr int AllocationLimitMB = 1100;

// A view of the bytes of a file or buffer (mapped, not read).
struct Bytes {
    const uchar* data = nullptr;
    qint64 size = 0;
};

// A JPEG is complete when its markers lead to a scan and an end-of-image marker
// follows it. Entropy-coded data never holds FF D9, so finding one after the
// first scan means the file was not cut off.
bool jpegComplete(Bytes b)
{
    qint64 pos = 2;
    while (pos + 4 <= b.size) {
        if (b.data[pos] != 0xFF)
            return false;
        const uchar marker = b.data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const qint64 length = (qint64(b.data[pos + 2]) << 8) | b.data[pos + 3];
        if (length < 2)
            return false;
        if (marker == 0xDA) {
            for (qint64 i = b.size - 2; i >= pos + 2 + length; --i)
                if (b.data[i] == 0xFF && b.data[i + 1] == 0xD9)
                    return true;
            return false;
        }
        pos += 2 + length;
    }
    return false;
}

// A PNG is complete when its chunks, one after the other, reach IEND; it is
// whole when every critical chunk (the header, palette, pixels and end: those
// whose name begins with a capital) matches its checksum. A broken ancillary
// chunk (text, time, …) costs the picture nothing: the decoder passes over it.
struct PngCheck {
    bool complete = false;
    QByteArray brokenChunk; // the name of the first critical chunk that fails its checksum
};

PngCheck checkPng(Bytes b)
{
    PngCheck check;
    qint64 pos = 8;
    while (pos + 12 <= b.size) {
        const quint32 length = qFromBigEndian<quint32>(b.data + pos);
        if (length > 0x7FFFFFFFu || pos + 12 + qint64(length) > b.size)
            return check;
        const uchar* type = b.data + pos + 4;
        const bool critical = type[0] >= 'A' && type[0] <= 'Z';
        if (critical && check.brokenChunk.isEmpty()) {
            const quint32 stored = qFromBigEndian<quint32>(type + 4 + length);
            const uLong computed = crc32(crc32(0L, Z_NULL, 0), type, uInt(length + 4));
            if (stored != quint32(computed))
                check.brokenChunk = QByteArray(reinterpret_cast<const char*>(type), 4);
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            check.complete = true;
            return check;
        }
        pos += 12 + qint64(length);
    }
    return check;
}

// Skips GIF data sub-blocks; the position after the terminator, or -1.
qint64 skipSubBlocks(Bytes b, qint64 pos)
{
    while (pos < b.size) {
        const uchar length = b.data[pos];
        if (length == 0)
            return pos + 1;
        pos += 1 + length;
    }
    return -1;
}

// A GIF is complete when its blocks reach the trailer.
bool gifComplete(Bytes b)
{
    if (b.size < 13)
        return false;
    qint64 pos = 13;
    const uchar flags = b.data[10];
    if (flags & 0x80)
        pos += 3 * (qint64(1) << ((flags & 7) + 1));
    while (pos < b.size) {
        const uchar block = b.data[pos];
        if (block == 0x3B)
            return true;
        if (block == 0x21) {
            pos = skipSubBlocks(b, pos + 2);
        } else if (block == 0x2C) {
            if (pos + 10 > b.size)
                return false;
            const uchar imageFlags = b.data[pos + 9];
            pos += 10;
            if (imageFlags & 0x80)
                pos += 3 * (qint64(1) << ((imageFlags & 7) + 1));
            pos = skipSubBlocks(b, pos + 1); // after the LZW code size
        } else {
            return false;
        }
        if (pos < 0)
            return false;
    }
    return false;
}

// The canvas Qt's GIF decoder paints on: the logical screen, unless it is
// more than ten times the first frame and over 16384 pixels, when the frame's
// extent is taken instead. Asked for the size, the same reader answers with a
// much lower bar for the logical screen, so a header may say 8 × 6 while the
// decoder allocates a gigabyte.
QSize gifCanvasSize(Bytes b)
{
    if (b.size < 13)
        return {};
    int width = b.data[6] | (b.data[7] << 8);
    int height = b.data[8] | (b.data[9] << 8);
    qint64 pos = 13;
    if (b.data[10] & 0x80)
        pos += 3 * (qint64(1) << ((b.data[10] & 7) + 1));
    while (pos >= 0 && pos < b.size) {
        const uchar block = b.data[pos];
        if (block == 0x21) {
            pos = skipSubBlocks(b, pos + 2);
            continue;
        }
        if (block != 0x2C || pos + 10 > b.size)
            break;
        const auto word = [&](int at) { return b.data[pos + at] | (b.data[pos + at + 1] << 8); };
        const int left = word(1), top = word(3), frameWidth = word(5), frameHeight = word(7);
        if (width / 10 > std::max(frameWidth, 16384))
            width = -1;
        if (height / 10 > std::max(frameHeight, 16384))
            height = -1;
        if (width <= 0)
            width = left + frameWidth;
        if (height <= 0)
            height = top + frameHeight;
        break;
    }
    return QSize(width, height);
}

std::unique_ptr<QImageReader> readerFor(QIODevice* device)
{
    auto reader = std::make_unique<QImageReader>(device);
    reader->setDecideFormatFromContent(true);
    reader->setAutoTransform(false);
    reader->setAllocationLimit(AllocationLimitMB);
    return reader;
}

// Qt's GIF reader may paint the frames on a larger canvas than the size it
// reported from the header (it trusts a huge logical screen more when
// decoding than when asked for the size). The picture is what was checked
// and what every scale is worked out from: the canvas beyond it is dropped,
// and the frames, which the reported size includes, stay.
QImage withinReportedSize(QImage image, QSize reported)
{
    if (image.width() <= reported.width() && image.height() <= reported.height())
        return image;
    return image.copy(QRect(QPoint(0, 0), reported.boundedTo(image.size())));
}

} // namespace

bool ImageSource::fail(Problem problem, const QString& reason, const QString& detail)
{
    m_open = false;
    m_problem = problem;
    m_error = reason;
    m_detail = detail;
    m_decoded = QImage();
    return false;
}

bool ImageSource::openFile(const QString& path, qint64 maxPixels)
{
    *this = ImageSource();
    m_path = path;
    const QFileInfo info(path);
    if (!info.exists())
        return fail(Problem::Missing,
                    QStringLiteral("The picture \"%1\" does not exist.").arg(path));
    if (!info.isFile())
        return fail(Problem::NotAFile,
                    QStringLiteral("The picture \"%1\" is not a file.").arg(path));
    if (info.size() == 0)
        return fail(Problem::Empty, QStringLiteral("The picture \"%1\" is empty.").arg(path));
    return inspect(maxPixels);
}

bool ImageSource::openData(const QByteArray& bytes, qint64 maxPixels)
{
    *this = ImageSource();
    m_data = bytes;
    if (bytes.isEmpty())
        return fail(Problem::Empty, QStringLiteral("The picture is empty."));
    return inspect(maxPixels);
}

void ImageSource::openImage(const QImage& image)
{
    *this = ImageSource();
    if (image.isNull()) {
        fail(Problem::NoPicture, QStringLiteral("There is no picture."));
        return;
    }
    m_decoded = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    m_format = "tiff";
    m_size = image.size();
    m_alpha = image.hasAlphaChannel();
    m_open = true;
}

QByteArray ImageSource::bytes() const
{
    if (m_path.isEmpty())
        return m_data;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool ImageSource::inspect(qint64 maxPixels)
{
    const QString name = m_path.isEmpty() ? QStringLiteral("The picture")
                                          : QStringLiteral("The picture \"%1\"").arg(m_path);
    QFile file(m_path);
    QBuffer buffer(&m_data);
    QIODevice* device = &buffer;
    if (!m_path.isEmpty()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(Problem::Unreadable,
                        QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString()),
                        file.errorString());
        device = &file;
    } else {
        buffer.open(QIODevice::ReadOnly);
    }
    Bytes view;
    if (!m_path.isEmpty()) {
        view.data = file.map(0, file.size());
        view.size = file.size();
        if (!view.data)
            return fail(Problem::Unreadable,
                        QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString()),
                        file.errorString());
    } else {
        view.data = reinterpret_cast<const uchar*>(m_data.constData());
        view.size = m_data.size();
    }
    const QByteArray head(reinterpret_cast<const char*>(view.data),
                          int(std::min<qint64>(view.size, 64)));

    const auto checkSize = [&](QSize size) {
        if (!size.isValid() || size.isEmpty())
            return fail(Problem::Damaged,
                        QStringLiteral("%1 has no readable size; it may be damaged.").arg(name),
                        QStringLiteral("its size cannot be read"));
        if (qint64(size.width()) * size.height() > maxPixels)
            return fail(Problem::TooLarge,
                        QStringLiteral("%1 is %2 × %3 pixels, more than the %4 megapixels a "
                                       "picture may have; it was not opened.")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(maxPixels / 1000000),
                        QStringLiteral("%1 × %2 pixels, more than the %3")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(maxPixels / 1000000));
        m_size = size;
        return true;
    };

    if (Jpeg2000Codec::isJpeg2000(head)) {
        m_format = "jp2";
        const QByteArray all = bytes();
        QString why;
        if (!checkSize(Jpeg2000Codec::size(all, &why)))
            return false;
        m_decoded = Jpeg2000Codec::decode(all, &why);
        if (m_decoded.isNull())
            return fail(Problem::Damaged,
                        QStringLiteral("%1 could not be decoded: %2.").arg(name, why), why);
        if (m_decoded.hasAlphaChannel())
            m_decoded.convertTo(QImage::Format_ARGB32);
        m_alpha = m_decoded.hasAlphaChannel();
        m_open = true;
        return true;
    }

    if (HeifCodec::isHeif(head)) {
        // The container is read, not the pixels: libheif finds a picture that
        // is missing, or whose data lie beyond the end of the file.
        m_format = "heif";
        const HeifCodec::Header header = HeifCodec::header(m_path, m_data);
        switch (header.status) {
        case HeifCodec::Header::Status::Ok:
            break;
        case HeifCodec::Header::Status::NoPicture:
            return fail(Problem::NoPicture,
                        QStringLiteral("%1 holds no picture: %2.").arg(name, header.reason));
        case HeifCodec::Header::Status::NoDecoder:
            return fail(Problem::UnsupportedType,
                        QStringLiteral("%1 is coded in a way that cannot be read: %2.")
                            .arg(name, header.reason));
        case HeifCodec::Header::Status::Unreadable:
            return fail(Problem::Damaged,
                        QStringLiteral("%1 is cut short or damaged: %2.").arg(name, header.reason),
                        header.reason);
        }
        if (!checkSize(header.size))
            return false;
        m_alpha = header.alpha;
        m_open = true;
        return true;
    }

    auto reader = readerFor(device);
    m_format = reader->format();
    if (m_format.isEmpty()) {
        bool picture = false;
        const QString type = typeInWords(&picture);
        if (picture)
            return fail(Problem::UnsupportedType,
                        QStringLiteral("%1 is %2, which cannot be read.").arg(name, type), type);
        return fail(Problem::NotAPicture,
                    QStringLiteral("%1 is of no picture type that can be read (%2).")
                        .arg(name, type.isEmpty() ? QStringLiteral("unknown content") : type),
                    type);
    }
    if (!checkSize(reader->size()))
        return false;
    // The decoder is made to paint on the size it reported: the picture then
    // costs what it says, whatever logical screen its header claims.
    m_gifScreenToFit = m_format == "gif" && gifCanvasSize(view) != m_size;
    const QImage::Format pixelFormat = reader->imageFormat();
    // GIF holds nothing but palettes, whatever the reader makes of them.
    m_indexed = m_format == "gif" || pixelFormat == QImage::Format_Indexed8 ||
                pixelFormat == QImage::Format_Mono || pixelFormat == QImage::Format_MonoLSB;
    m_alpha = pixelFormat != QImage::Format_Invalid &&
              QImage::toPixelFormat(pixelFormat).alphaUsage() == QPixelFormat::UsesAlpha;

    bool complete = true;
    if (m_format == "jpeg") {
        complete = jpegComplete(view);
    } else if (m_format == "png") {
        const PngCheck check = checkPng(view);
        complete = check.complete;
        if (complete && !check.brokenChunk.isEmpty())
            return fail(Problem::Damaged,
                        QStringLiteral("%1 is damaged: its %2 chunk fails its checksum.")
                            .arg(name, QString::fromLatin1(check.brokenChunk)),
                        QStringLiteral("its %1 chunk is broken")
                            .arg(QString::fromLatin1(check.brokenChunk)));
    } else if (m_format == "gif") {
        complete = gifComplete(view);
    } else {
        // No cheap test of completeness: decode now, and keep the pixels.
        QImage image = reader->read();
        if (image.isNull())
            return fail(
                Problem::Damaged,
                QStringLiteral("%1 could not be decoded: %2.").arg(name, reader->errorString()),
                reader->errorString());
        image = withinReportedSize(std::move(image), m_size);
        m_alpha = image.hasAlphaChannel();
        m_decoded = image.convertToFormat(m_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    if (!complete)
        return fail(Problem::CutShort, QStringLiteral("%1 is cut short or damaged.").arg(name));
    m_open = true;
    return true;
}

QImage ImageSource::decode(QSize atLeast, QString* error) const
{
    if (!m_open) {
        if (error)
            *error = m_error;
        return {};
    }
    if (!m_decoded.isNull())
        return m_decoded;
    if (m_format == "heif") {
        QString why;
        QImage image =
            HeifCodec::decode(m_path, m_data, qint64(m_size.width()) * m_size.height(), &why);
        if (image.isNull()) {
            if (error)
                *error = why;
            return {};
        }
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return image;
    }
    QFile file(m_path);
    QByteArray data = m_data;
    if (m_gifScreenToFit) {
        data = bytes();
        if (data.size() < 10) {
            if (error)
                *error = QStringLiteral("the picture could not be read again");
            return {};
        }
        qToLittleEndian<quint16>(quint16(m_size.width()), data.data() + 6);
        qToLittleEndian<quint16>(quint16(m_size.height()), data.data() + 8);
    }
    QBuffer buffer(&data);
    QIODevice* device = &buffer;
    if (!m_path.isEmpty() && !m_gifScreenToFit) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return {};
        }
        device = &file;
    } else {
        buffer.open(QIODevice::ReadOnly);
    }
    auto reader = readerFor(device);
    if (m_format == "jpeg" && atLeast.isValid() && !atLeast.isEmpty()) {
        // The decoder shrinks by n/8 in its transform: the smallest n that
        // still gives at least the size asked for. Asking for the size rounded
        // down keeps Qt's choice of scale at that n.
        int n = 1;
        while (n < 8 && (std::floor(m_size.width() * n / 8.0) < atLeast.width() ||
                         std::floor(m_size.height() * n / 8.0) < atLeast.height()))
            ++n;
        if (n < 8)
            reader->setScaledSize(QSize(int(std::floor(m_size.width() * n / 8.0)),
                                        int(std::floor(m_size.height() * n / 8.0))));
    }
    QImage image = reader->read();
    if (image.isNull()) {
        if (error)
            *error = reader->errorString();
        return {};
    }
    image = withinReportedSize(std::move(image), m_size);
    const bool alpha = image.hasAlphaChannel();
    image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return image;
}

QString ImageSource::typeInWords(bool* isPicture) const
{
    const QMimeDatabase mimes;
    const QMimeType type = m_path.isEmpty()
                               ? mimes.mimeTypeForData(m_data)
                               : mimes.mimeTypeForFile(m_path, QMimeDatabase::MatchContent);
    *isPicture = type.name().startsWith(QLatin1String("image/"));
    if (!type.isValid() || type.isDefault())
        return {};
    QString words = type.comment();
    if (words.isEmpty())
        return {};
    // "HEIF image" reads "a HEIF picture".
    if (*isPicture && words.endsWith(QLatin1String(" image")))
        words = words.left(words.size() - 6) + QLatin1String(" picture");
    const bool vowel = QStringLiteral("AEIOUaeiou").contains(words.at(0));
    return (vowel ? QLatin1String("an ") : QLatin1String("a ")) + words;
}

QString ImageSource::refusal(const QString& shownName) const
{
    if (m_open || m_problem == Problem::None)
        return {};
    QString name = shownName;
    if (name.isEmpty())
        name = m_path.isEmpty() ? QString() : QFileInfo(m_path).fileName();
    const QString file =
        name.isEmpty() ? QStringLiteral("The picture") : QStringLiteral("\u201c%1\u201d").arg(name);
    switch (m_problem) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return QStringLiteral("%1 was not found.").arg(file);
    case Problem::NotAFile:
        return QStringLiteral("%1 is not a file.").arg(file);
    case Problem::Empty:
        return QStringLiteral("%1 is empty: there is no picture in it.").arg(file);
    case Problem::Unreadable:
        return QStringLiteral("%1 could not be read: %2.").arg(file, m_detail);
    case Problem::NotAPicture:
        return m_detail.isEmpty()
                   ? QStringLiteral("%1 is not a picture plumet knows.").arg(file)
                   : QStringLiteral("%1 is not a picture: it is %2.").arg(file, m_detail);
    case Problem::UnsupportedType: {
        bool picture = false;
        QString type = m_detail.isEmpty() ? typeInWords(&picture) : m_detail;
        if (type.isEmpty())
            type = QStringLiteral("a picture of a kind");
        return QStringLiteral("%1 is %2, which plumet cannot read.").arg(file, type);
    }
    case Problem::TooLarge:
        return QStringLiteral("%1 is %2 megapixels a picture may have.").arg(file, m_detail);
    case Problem::CutShort:
        return QStringLiteral("%1 is cut short: the end of its picture is missing.").arg(file);
    case Problem::Damaged:
        return m_detail.isEmpty() ? QStringLiteral("%1 is damaged.").arg(file)
                                  : QStringLiteral("%1 is damaged: %2.").arg(file, m_detail);
    case Problem::NoPicture:
        return QStringLiteral("%1 holds no picture.").arg(file);
    }
    return {};
}
