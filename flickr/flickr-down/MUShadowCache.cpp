#include "MUShadowCache.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double shadowBlur = 6.0;
constexpr double shadowAlpha = 0.5;

// One pass of a box blur of `radius` along the rows (or, with `vertical`,
// the columns) of an 8-bit alpha image.
void boxBlur(QImage& image, int radius, bool vertical)
{
    const int lines = vertical ? image.width() : image.height();
    const int length = vertical ? image.height() : image.width();
    const qsizetype stride = image.bytesPerLine();
    std::vector<uchar> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* first = vertical ? image.bits() + l : image.scanLine(l);
        const qsizetype step = vertical ? stride : 1;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = first[i * step];
        int sum = 0;
        const auto at = [&](int i) { return i < 0 || i >= length ? 0 : int(line[size_t(i)]); };
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            first[i * step] = uchar(sum / window);
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

} // namespace

QImage MUShadowCache::render(const QSize& size, int margin, int blur)
{
    QImage alpha(size + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
    alpha.fill(0);
    QPainter painter(&alpha);
    painter.fillRect(QRect(QPoint(margin, margin), size), QColor(0, 0, 0, int(255 * shadowAlpha)));
    painter.end();
    // Three box passes come close to a Gaussian of half the blur radius.
    const int radius = std::max(1, blur / 2);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, radius, false);
        boxBlur(alpha, radius, true);
    }
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* from = alpha.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            to[x] = qRgba(0, 0, 0, from[x]);
    }
    return shadow;
}

int MUShadowCache::margin(qreal dpr)
{
    return 2 * int(std::ceil(shadowBlur * dpr));
}

const QPixmap& MUShadowCache::shadowFor(const QSize& pixels, qreal dpr, bool settled)
{
    const quint64 key = (quint64(quint32(pixels.width())) << 32) | quint32(pixels.height());
    auto found = m_shadows.find(key);
    if (found != m_shadows.end())
        return *found;
    if (!settled && !m_shadows.isEmpty())
        return *m_shadows.begin(); // stretched until the size settles
    if (m_shadows.size() > 64)
        m_shadows.clear();
    const int blur = int(std::ceil(shadowBlur * dpr));
    QPixmap shadow = QPixmap::fromImage(render(pixels, margin(dpr), blur));
    shadow.setDevicePixelRatio(dpr);
    return *m_shadows.insert(key, shadow);
}
