#pragma once

#include <QByteArray>
#include <QImageIOHandler>

// Qt's face of the HEIF reader: QImageReader, and so everything of the
// program that reads pictures through it (the file kinds, the media browser,
// pictures dropped or fetched), reads HEIC and AVIF files as they are shown,
// upright and in their colour space. It only reads.
class HeifImageHandler : public QImageIOHandler {
public:
    HeifImageHandler() = default;

    // Whether the device's next bytes begin a HEIF file; the device is not read.
    static bool canRead(QIODevice* device);

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

private:
    // The whole file, read once: the header and the pixels both need it.
    const QByteArray& bytes() const;

    mutable QByteArray m_bytes;
    mutable bool m_read = false;
};
