#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>

// The soft drop shadows of the photo grid: one blurred picture per photo
// size, made once and kept, so that drawing a shadow is copying a picture.
class MUShadowCache {
public:
    // The room the blur takes around a photo on each side, in device pixels.
    static int margin(qreal dpr);

    // The shadow of a photo `pixels` large, `margin(dpr)` wider on each side.
    // While sizes still change (`settled` false) a kept shadow of another
    // size stands in, to be stretched.
    const QPixmap& shadowFor(const QSize& pixels, qreal dpr, bool settled);

    // The shadow as made: black at half strength, blurred by `blur` pixels.
    static QImage render(const QSize& size, int margin, int blur);

private:
    QHash<quint64, QPixmap> m_shadows; // by the photo's size in device pixels
};
