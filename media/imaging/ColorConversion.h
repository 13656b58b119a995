#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

// Pictures that carry their own colour profile are brought into sRGB, the
// space the web shows them in, so a wide-gamut photo keeps its colours.
namespace ColorConversion {

// `image` (RGB32, ARGB32 or ARGB32 premultiplied) converted from the ICC
// profile `iccProfile` to sRGB and tagged sRGB, in the format it came in.
// Premultiplied pixels are converted as the colours they stand for: the
// profile's curves apply to a colour, not to a colour scaled by its alpha. A
// profile that is empty, not RGB or unreadable leaves the pixels as they are
// (tagged sRGB); *error then says why when the profile was there but could
// not be used.
QImage toSRgb(const QImage& image, const QByteArray& iccProfile, QString* error = nullptr);

// Whether the profile is sRGB in all but name (same primaries, white and
// curves), so that converting would change nothing.
bool isSRgb(const QByteArray& iccProfile);

// Whether a colour space a decoder made from a PNG's gamma and chromaticity
// chunks is the sRGB its writer meant: the sRGB primaries (or none named)
// with a gamma of 2.2 are what image editors write for sRGB, and what
// browsers show as sRGB. Another gamma or other primaries are the picture's own.
bool meansSRgb(const QColorSpace& space);

} // namespace ColorConversion
