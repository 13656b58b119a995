#pragma once

#include <QSize>

// The arithmetic of a scaled picture's size: the scale that gives the width
// and height asked for, and the lengths it gives, made even as the rendered
// picture is.
namespace ScaledSize {

// The scale that brings a picture shown at `shown` to `width` × `height` (0:
// not given): width ÷ shown width when a width is given, else height ÷ shown
// height; but height ÷ shown height when both are given and the width is the
// one the height gives, for a width worked out from a height and cut to a
// whole number would otherwise lose the height a pixel or two.
double scaleFor(QSize shown, int width, int height);

// floor(length × scale), safe against a product that lands just below a
// whole number.
int length(int length, double scale);

// A length as the rendered picture has it: one less when odd.
int even(int length);

} // namespace ScaledSize
