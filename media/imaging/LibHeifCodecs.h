#pragma once

#include "HeifCodecs.h"

// The HEIF module's codecs, over libheif.
class LibHeifCodecs : public HeifCodecs {
public:
    HeifCodec::Header header(const QString& path, const QByteArray& bytes) override;
    QImage decode(const QString& path, const QByteArray& bytes, qint64 maxPixels,
                  QString* error) override;
    HeifCodec::Metadata metadata(const QString& path, const QByteArray& bytes) override;
};
