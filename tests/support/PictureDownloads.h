#pragma once

#include "MediaDownloads.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QUrl>

namespace plumet::test {

// Pictures from the web without the web: every address asked is answered
// on the next turn with a PNG of one size and colour, and noted.
class PictureDownloads : public MediaDownloads {
public:
    PictureDownloads(QSize size, QColor colour) : m_size(size), m_colour(colour) {}

    void fetch(const QUrl& url, int, qint64, QObject* context, Fetched done) override
    {
        asked.append(url);
        QImage image(m_size, QImage::Format_RGB32);
        image.fill(m_colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QMetaObject::invokeMethod(
            context, [done, bytes] { done(bytes, {}); }, Qt::QueuedConnection);
    }

    QList<QUrl> asked;

private:
    QSize m_size;
    QColor m_colour;
};

} // namespace plumet::test
