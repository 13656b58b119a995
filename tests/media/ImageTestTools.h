#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// Helpers of the image tests: the outside tools that make and check the test
// pictures (ImageMagick, exiftool, vips), and picture comparisons.
namespace plumet::test {

// The path of a tool, or empty when it is not installed. ImageMagick's
// convert is taken from /usr/bin first: that is the package's own.
QString imageTool(const QString& name);

// Runs a tool to its end; false with *output holding what it said when it
// could not start, failed, or took more than two minutes.
bool runImageTool(const QString& name, const QStringList& arguments, QString* output = nullptr,
                  const QByteArray& environment = {});

// Peak signal-to-noise ratio of two pictures' red, green and blue over the
// area both cover, in dB (99 for identical pictures).
double psnr(const QImage& a, const QImage& b);

// A picture with detail at every scale and no sharp edges to ring on: smooth
// gradients, soft rings and soft-edged discs, as a photo gives a scaler.
QImage photoLikePicture(int width, int height);

// The white point and the red, green and blue primaries (x, y) a PNG's cHRM
// chunk names.
struct Chromaticities {
    QPointF white, red, green, blue;
};
// sRGB's, and Adobe RGB (1998)'s: a gamut wider than sRGB's.
inline constexpr Chromaticities sRgbChromaticities{
    {0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
inline constexpr Chromaticities wideChromaticities{
    {0.3127, 0.3290}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};

// `image` as a PNG (8 or 16 bits a channel as its format has them) whose only
// colour information is a gAMA chunk of `fileGamma` (1/2.2 for what image
// editors call sRGB) and, unless null, a cHRM chunk, as image editors write
// them; empty when Qt cannot write it.
QByteArray pngWithGamma(const QImage& image, double fileGamma,
                        const Chromaticities* chromaticities);

// A logo as image editors export them: a coloured disc with a soft shadow
// and an anti-aliased edge on a transparent ground.
QImage transparentLogo(int width, int height);

// photoLikePicture() with a little sensor grain (±`grain`), as a phone photo
// has; the same grain for the same seed.
QImage grainyPhoto(int width, int height, int grain, quint32 seed);

// The CRC of a PNG chunk's name and data (ISO 3309).
quint32 pngCrc(const QByteArray& bytes);

// A small PNG whose header says it is `claimed` large, its checksum right: a
// reader asked for the size answers `claimed`.
QByteArray pngClaiming(QSize claimed);

// The boxes of a HEIF file (ftyp "heic", a picture handler) whose item list
// is empty: a container without a picture.
QByteArray heifWithoutPicture();

} // namespace plumet::test
