#pragma once

#include "HeifCodec.h"

#include <QString>

// What plumet does with libheif, in a module of its own loaded when a HEIF
// picture is first met: libheif brings its decoders and encoders (x265, aom,
// dav1d, libde265), which would otherwise be loaded, and their symbols
// looked up, before every start's first window.
class HeifCodecs {
public:
    virtual ~HeifCodecs() = default;

    virtual HeifCodec::Header header(const QString& path, const QByteArray& bytes) = 0;
    virtual QImage decode(const QString& path, const QByteArray& bytes, qint64 maxPixels,
                          QString* error) = 0;
    virtual HeifCodec::Metadata metadata(const QString& path, const QByteArray& bytes) = 0;

    // The module's, loaded at the first call, from any thread; null when it
    // cannot be loaded (said once in the log): then no HEIF file is read.
    static HeifCodecs* sharedInstance();
};
