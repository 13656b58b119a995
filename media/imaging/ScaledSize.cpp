#include "ScaledSize.h"

#include <cmath>

double ScaledSize::scaleFor(QSize shown, int width, int height)
{
    if (width < 1)
        return double(height) / shown.height();
    const double byWidth = double(width) / shown.width();
    if (height >= 1) {
        const double byHeight = double(height) / shown.height();
        if (byHeight > byWidth && length(shown.width(), byHeight) == width)
            return byHeight;
    }
    return byWidth;
}

int ScaledSize::length(int length, double scale)
{
    return int(std::floor(length * scale + 1e-7));
}

int ScaledSize::even(int length)
{
    return length % 2 ? length - 1 : length;
}
