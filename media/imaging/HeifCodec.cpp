#include "HeifCodec.h"

#include "HeifCodecs.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

// The brands a HEIF picture file names in its ftyp box: HEVC-coded pictures
// and sequences, AV1-coded ones, and the generic image and sequence brands.
constexpr const char* HevcBrands[] = {"heic", "heix", "heim", "heis",
                                      "hevc", "hevx", "hevm", "hevs"};
constexpr const char* Av1Brands[] = {"avif", "avis"};
constexpr const char* GenericBrands[] = {"mif1", "msf1", "mif2"};

using Coding = HeifCodec::Coding;

Coding codingOfBrand(const char* brand)
{
    for (const char* known : HevcBrands)
        if (std::memcmp(brand, known, 4) == 0)
            return Coding::Hevc;
    for (const char* known : Av1Brands)
        if (std::memcmp(brand, known, 4) == 0)
            return Coding::Av1;
    for (const char* known : GenericBrands)
        if (std::memcmp(brand, known, 4) == 0)
            return Coding::Generic;
    return Coding::None;
}

} // namespace

// The major brand first, then the compatible ones.
HeifCodec::Coding HeifCodec::codingOf(const QByteArray& head)
{
    if (head.size() < 16 || std::memcmp(head.constData() + 4, "ftyp", 4) != 0)
        return Coding::None;
    const quint32 boxSize = qFromBigEndian<quint32>(head.constData());
    if (boxSize < 16)
        return Coding::None;
    const qsizetype end = std::min<qsizetype>(qsizetype(boxSize), head.size());
    Coding found = codingOfBrand(head.constData() + 8);
    for (qsizetype at = 16; found != Coding::Hevc && found != Coding::Av1 && at + 4 <= end;
         at += 4) {
        const Coding compatible = codingOfBrand(head.constData() + at);
        if (compatible != Coding::None)
            found = compatible == Coding::Generic && found != Coding::None ? found : compatible;
    }
    return found;
}

QByteArray HeifCodec::headOf(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return bytes.left(64);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

bool HeifCodec::isHeif(const QByteArray& head)
{
    return codingOf(head) != Coding::None;
}

HeifCodec::Header HeifCodec::header(const QString& path, const QByteArray& bytes)
{
    Header header;
    if (!isHeif(headOf(path, bytes))) {
        header.reason = QStringLiteral("it is no HEIF file");
        return header;
    }
    if (HeifCodecs* codecs = HeifCodecs::sharedInstance())
        return codecs->header(path, bytes);
    header.status = Header::Status::NoDecoder;
    header.reason = QStringLiteral("the HEIF module could not be loaded");
    return header;
}

QImage HeifCodec::decode(const QString& path, const QByteArray& bytes, qint64 maxPixels,
                         QString* error)
{
    if (HeifCodecs* codecs = HeifCodecs::sharedInstance())
        return codecs->decode(path, bytes, maxPixels, error);
    if (error)
        *error = QStringLiteral("the HEIF module could not be loaded");
    return {};
}

HeifCodec::Metadata HeifCodec::metadata(const QString& path, const QByteArray& bytes)
{
    if (!isHeif(headOf(path, bytes)))
        return {};
    if (HeifCodecs* codecs = HeifCodecs::sharedInstance())
        return codecs->metadata(path, bytes);
    return {};
}
