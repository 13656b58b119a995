#include "HeifImageHandler.h"

#include "HeifCodec.h"

#include <QImageReader>
#include <QVariant>
#include <limits>

bool HeifImageHandler::canRead(QIODevice* device)
{
    return device && HeifCodec::isHeif(device->peek(64));
}

bool HeifImageHandler::canRead() const
{
    if (m_read || !canRead(device()))
        return false;
    const_cast<HeifImageHandler*>(this)->setFormat("heif");
    return true;
}

const QByteArray& HeifImageHandler::bytes() const
{
    if (!m_read && device()) {
        m_bytes = device()->readAll();
        m_read = true;
    }
    return m_bytes;
}

bool HeifImageHandler::read(QImage* image)
{
    // As much as the reader would let any decoder allocate, four bytes a pixel.
    const int limitMB = QImageReader::allocationLimit();
    const qint64 maxPixels =
        limitMB > 0 ? qint64(limitMB) * 1024 * 1024 / 4 : std::numeric_limits<qint64>::max();
    const QImage decoded = HeifCodec::decode({}, bytes(), maxPixels);
    if (decoded.isNull())
        return false;
    *image = decoded;
    return true;
}

QVariant HeifImageHandler::option(ImageOption option) const
{
    if (option != Size && option != ImageFormat)
        return {};
    const HeifCodec::Header header = HeifCodec::header({}, bytes());
    if (header.status != HeifCodec::Header::Status::Ok)
        return {};
    if (option == Size)
        return header.size;
    return header.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

bool HeifImageHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat;
}
