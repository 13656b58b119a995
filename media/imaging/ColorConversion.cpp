#include "ColorConversion.h"

#include "Profile.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>
#include <lcms2.h>
#include <vector>

QImage ColorConversion::toSRgb(const QImage& image, const QByteArray& iccProfile, QString* error)
{
    QImage result = image;
    const auto done = [&](const QString& reason = {}) {
        if (error)
            *error = reason;
        result.setColorSpace(QColorSpace(QColorSpace::SRgb));
        return result;
    };
    if (image.isNull() || iccProfile.isEmpty() || isSRgb(iccProfile))
        return done();
    const Profile source = Profile::profileWithData(iccProfile);
    if (!source.isValid() || !source.ref())
        return done(QStringLiteral("its colour profile could not be read"));
    if (source.spaceType() != Profile::SpaceRGB)
        return done(QStringLiteral("its colour profile is not an RGB profile"));
    const Profile srgb = Profile::profileWithGenericRGB();
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!premultiplied && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32)
        return done(QStringLiteral("its pixel format cannot be converted"));
    // Alpha is copied as it is; the colours are converted undivided by it.
    cmsHTRANSFORM transform =
        cmsCreateTransformTHR(nullptr, static_cast<cmsHPROFILE>(source.ref()), TYPE_BGRA_8,
                              static_cast<cmsHPROFILE>(srgb.ref()), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                              cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    if (!transform)
        return done(QStringLiteral("its colour profile gives no conversion to sRGB"));
    if (premultiplied)
        result = image.convertToFormat(QImage::Format_ARGB32);
    result.detach();
    std::vector<int> rows(result.height());
    for (int y = 0; y < result.height(); ++y)
        rows[y] = y;
    // A transform without a cache may be shared by threads.
    QtConcurrent::blockingMap(rows, [&](int y) {
        uchar* line = result.scanLine(y);
        cmsDoTransform(transform, line, line, cmsUInt32Number(result.width()));
    });
    cmsDeleteTransform(transform);
    if (premultiplied)
        result.convertTo(QImage::Format_ARGB32_Premultiplied);
    return done();
}

bool ColorConversion::isSRgb(const QByteArray& iccProfile)
{
    const QColorSpace space = QColorSpace::fromIccProfile(iccProfile);
    return space.isValid() && space == QColorSpace(QColorSpace::SRgb);
}

bool ColorConversion::meansSRgb(const QColorSpace& space)
{
    if (!space.isValid())
        return false;
    // The gAMA chunk holds 1/2.2 as 45455 hundred-thousandths.
    const bool curve = space.transferFunction() == QColorSpace::TransferFunction::SRgb ||
                       (space.transferFunction() == QColorSpace::TransferFunction::Gamma &&
                        std::abs(space.gamma() - 2.2f) < 0.01f);
    if (!curve)
        return false;
    if (space.primaries() == QColorSpace::Primaries::SRgb)
        return true;
    if (space.primaries() != QColorSpace::Primaries::Custom)
        return false;
    // Primaries given as numbers (a cHRM chunk) are sRGB's when sRGB's own
    // colours, on the same curve, come out as they went in.
    const QColorTransform toSRgb = space.withTransferFunction(QColorSpace::TransferFunction::SRgb)
                                       .transformationToColorSpace(QColorSpace(QColorSpace::SRgb));
    for (const QRgb colour : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                              qRgb(255, 255, 255), qRgb(40, 90, 160)}) {
        const QRgb mapped = toSRgb.map(colour);
        if (std::abs(qRed(mapped) - qRed(colour)) > 1 ||
            std::abs(qGreen(mapped) - qGreen(colour)) > 1 ||
            std::abs(qBlue(mapped) - qBlue(colour)) > 1)
            return false;
    }
    return true;
}
