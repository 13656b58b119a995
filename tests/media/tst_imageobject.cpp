#include "ImageObject.h"
#include "ImageTestTools.h"
#include "ProfileTesting.h"
#include "ThreadCpuTimer.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <lcms2.h>
#include <vector>

using namespace plumet::test;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Upright, the picture has red top left, green top right, blue bottom left and
// white bottom right; it is wider than high.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return image;
}

bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 60 && std::abs(qGreen(a) - b.green()) < 60 &&
           std::abs(qBlue(a) - b.blue()) < 60;
}

// Exif values as exiftool reads them (numbers as numbers).
QJsonObject exifOf(const QString& path)
{
    QString out;
    if (!runImageTool("exiftool", {"-j", "-n", "-G0", path}, &out))
        return {};
    return QJsonDocument::fromJson(out.toUtf8()).array().at(0).toObject();
}

// Colours and transparency a converter must keep apart: across, hues and
// greys from dark to light; down, the alpha falls from opaque to clear.
QImage colourSweep(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        const int alpha = 65535 - y * 65535 / height;
        for (int x = 0; x < width; ++x) {
            const QColor hue = QColor::fromHsvF(float(x % 16) / 16, x < width / 2 ? 1.0f : 0.35f,
                                                0.08f + 0.92f * float(x) / float(width));
            QRgba64 colour = hue.rgba64();
            colour.setAlpha(quint16(alpha));
            image.setPixelColor(x, y, QColor::fromRgba64(colour));
        }
    }
    return image;
}

// An lcms2 profile: from ICC bytes, or sRGB for none.
cmsHPROFILE openProfile(const QByteArray& icc)
{
    return icc.isEmpty() ? cmsCreate_sRGBProfile()
                         : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
}

// The greatest and the mean colour difference (CIEDE2000) between `output`
// and what lcms2 makes of `source` (straight, 16-bit) in profile `icc` taken
// to sRGB, over the pixels at least `minAlpha` opaque; the greatest alpha
// difference in *alphaError.
struct Difference {
    double worst = 1e9, mean = 1e9;
    int alphaError = 255;
    int compared = 0;
};

Difference differenceFromLcms(const QImage& source, const QByteArray& icc, const QImage& output,
                              int minAlpha)
{
    Difference result;
    if (output.size() != source.size())
        return result;
    const QImage from = source.convertToFormat(QImage::Format_RGBA64);
    const QImage ours = output.convertToFormat(QImage::Format_RGBA64);
    cmsHPROFILE in = openProfile(icc);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toSRgb = cmsCreateTransform(in, TYPE_RGBA_16, srgb, TYPE_RGBA_16,
                                              INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGBA_16, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    if (!toSRgb || !toLab)
        return result;
    result.worst = 0;
    result.alphaError = 0;
    double sum = 0;
    for (int y = 0; y < from.height(); ++y) {
        const auto* src = reinterpret_cast<const quint16*>(from.constScanLine(y));
        const auto* got = reinterpret_cast<const quint16*>(ours.constScanLine(y));
        std::vector<quint16> expected(size_t(from.width()) * 4);
        cmsDoTransform(toSRgb, src, expected.data(), cmsUInt32Number(from.width()));
        for (int x = 0; x < from.width(); ++x) {
            const int alpha = src[x * 4 + 3] / 257;
            result.alphaError = std::max(result.alphaError, std::abs(got[x * 4 + 3] / 257 - alpha));
            if (alpha < minAlpha)
                continue;
            cmsCIELab a, b;
            cmsDoTransform(toLab, expected.data() + x * 4, &a, 1);
            cmsDoTransform(toLab, got + x * 4, &b, 1);
            const double e = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
            result.worst = std::max(result.worst, e);
            sum += e;
            ++result.compared;
        }
    }
    result.mean = result.compared ? sum / result.compared : 1e9;
    cmsDeleteTransform(toSRgb);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(in);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return result;
}

} // namespace

class tst_ImageObject : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshProcessor();
    void orientationsStandUpright_data();
    void orientationsStandUpright();
    void orientationOutsideTheRangeCountsAsOne_data();
    void orientationOutsideTheRangeCountsAsOne();
    void rotatedPhotoReportsShownSize();
    void scaledSizesAreEven();
    void indexedSourcesPassThrough_data();
    void indexedSourcesPassThrough();
    void interlacedPng_data();
    void interlacedPng();
    void writersReadBack_data();
    void writersReadBack();
    void metadataKeptLessOrientation();
    void qualityOption();
    void wideGamutConvertedToSRgb();
    void oversizedRefusedWithoutDecoding_data();
    void oversizedRefusedWithoutDecoding();
    void aLogicalScreenBeyondTheReportedSizeCostsNothing_data();
    void aLogicalScreenBeyondTheReportedSizeCostsNothing();
    void badSourcesRefusedWithReason_data();
    void badSourcesRefusedWithReason();
    void typedByContentNotName();
    void onlyPngInterlaces();
    void lanczosMatchesVips_data();
    void lanczosMatchesVips();
    void picturesOfEveryKindConvertAsLcmsDoes_data();
    void picturesOfEveryKindConvertAsLcmsDoes();
    void heifIsReadWithItsMetadataAndNotTurnedTwice();
    void locationLeftOutUnlessKept_data();
    void locationLeftOutUnlessKept();
    void refusalsNameTheFileAndWhy_data();
    void refusalsNameTheFileAndWhy();
    void sizesAskedForComeOut_data();
    void sizesAskedForComeOut();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void requireTools(const QStringList& tools);
    // Writes an upright picture as a JPEG stored turned by the inverse of
    // `orientation` and tagged with it, as a camera does.
    QString storedPhoto(const QString& name, const QImage& upright, int orientation);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ImageObject::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ImageObject::cleanup()
{
    m_dir.reset();
}

void tst_ImageObject::requireTools(const QStringList& tools)
{
    for (const QString& tool : tools)
        if (imageTool(tool).isEmpty())
            QSKIP(qPrintable(tool + " is not installed (scripts/install-deps.sh)"));
}

QString tst_ImageObject::storedPhoto(const QString& name, const QImage& upright, int orientation)
{
    static const QStringList inverse[9] = {{},
                                           {},
                                           {"-flop"},
                                           {"-rotate", "180"},
                                           {"-flip"},
                                           {"-transpose"},
                                           {"-rotate", "-90"},
                                           {"-transverse"},
                                           {"-rotate", "90"}};
    const QString source = path(name + "-upright.png");
    const QString target = path(name + ".jpg");
    if (!upright.save(source))
        return {};
    QString out;
    if (!runImageTool("convert",
                      QStringList{source} + inverse[orientation] +
                          QStringList{"-quality", "95", target},
                      &out)) {
        qWarning() << out;
        return {};
    }
    if (!runImageTool(
            "exiftool",
            {"-overwrite_original", "-n", QString("-Orientation=%1").arg(orientation), target},
            &out)) {
        qWarning() << out;
        return {};
    }
    return target;
}

void tst_ImageObject::freshProcessor()
{
    ImageObject image;
    QCOMPARE(image.desiredHeight(), 96);
    QCOMPARE(image.desiredWidth(), 112);
    QVERIFY(!image.hasImage());
    QCOMPARE(image.imageWidth(), 0);
    QCOMPARE(image.scaledHeight(), 0);
    QVERIFY(image.currentImage().isNull());
    QVERIFY(image.saveWithFilename("x", m_dir->path()).isEmpty());
}

void tst_ImageObject::orientationsStandUpright_data()
{
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("%d", o) << o;
}

void tst_ImageObject::orientationsStandUpright()
{
    requireTools({"convert", "exiftool"});
    QFETCH(int, orientation);
    const QString file = storedPhoto("photo", quadrants(64, 48), orientation);
    QVERIFY(!file.isEmpty());

    for (const bool scaled : {false, true}) {
        ImageObject image;
        QVERIFY2(image.setImagePath(file), qPrintable(image.errorString()));
        QCOMPARE(image.orientation(), orientation);
        QCOMPARE(image.imageWidth(), 64);
        QCOMPARE(image.imageHeight(), 48);
        if (scaled) {
            // The records swap the two for the rotated orientations.
            image.setScales(true, 32, 0);
            image.setSharpenLuminance(false, 0);
        }
        const QImage shown = image.currentImage();
        const int w = scaled ? 32 : 64, h = scaled ? 24 : 48;
        QCOMPARE(shown.size(), QSize(w, h));
        QVERIFY2(near(shown.pixel(w / 4, h / 4), Qt::red), qPrintable(QString::number(scaled)));
        QVERIFY(near(shown.pixel(3 * w / 4, h / 4), Qt::green));
        QVERIFY(near(shown.pixel(w / 4, 3 * h / 4), Qt::blue));
        QVERIFY(near(shown.pixel(3 * w / 4, 3 * h / 4), Qt::white));
    }
}

void tst_ImageObject::orientationOutsideTheRangeCountsAsOne_data()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("0") << 0;
    QTest::newRow("9") << 9;
}

void tst_ImageObject::orientationOutsideTheRangeCountsAsOne()
{
    requireTools({"exiftool"});
    QFETCH(int, stored);
    const QString file = path("odd.jpg");
    QVERIFY(quadrants(40, 20).save(file, "jpeg"));
    QString out;
    QVERIFY2(runImageTool(
                 "exiftool",
                 {"-overwrite_original", "-n", QString("-Orientation=%1").arg(stored), file}, &out),
             qPrintable(out));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    QCOMPARE(image.metadata().value("Orientation").toInt(), stored);
    QCOMPARE(image.orientation(), 1);
    QCOMPARE(image.imageTransform(), QTransform());
    QCOMPARE(image.currentImage().size(), QSize(40, 20));
}

void tst_ImageObject::rotatedPhotoReportsShownSize()
{
    requireTools({"exiftool"});
    const QString file = path("side.jpg");
    QVERIFY(QImage(3000, 2000, QImage::Format_RGB32).save(file, "jpeg"));
    QVERIFY(runImageTool("exiftool", {"-overwrite_original", "-n", "-Orientation=6", file}));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    QCOMPARE(image.imageWidth(), 2000);
    QCOMPARE(image.imageHeight(), 3000);
    QCOMPARE(image.imageTransform(), QTransform(0, -1, 1, 0, 0, 3000));
}

void tst_ImageObject::scaledSizesAreEven()
{
    const QString file = path("wide.png");
    QVERIFY(photoLikePicture(1000, 600).save(file));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    image.setScales(true, 333, 0);
    QCOMPARE(image.desiredWidth(), 333);
    QCOMPARE(image.desiredHeight(), 96);
    QVERIFY(qAbs(image.scale() - 0.333) < 1e-9);
    QCOMPARE(image.scaledWidth(), 332);
    QCOMPARE(image.scaledHeight(), 198); // 199.8 → 199 → 198
    QCOMPARE(image.currentImage().size(), QSize(332, 198));
    QCOMPARE(image.sharpness(), 0.45);
    QCOMPARE(image.sharpenRadius().toDouble(), 1.25);

    image.setScales(false, 0, 0);
    QCOMPARE(image.scaledWidth(), 1000);
    QVERIFY(image.sharpenRadius().isNull());
    QVERIFY(!image.sharpensLuminance());
    QCOMPARE(image.currentImage().size(), QSize(1000, 600));
}

void tst_ImageObject::indexedSourcesPassThrough_data()
{
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("animated gif") << QStringList{"-delay", "20",      "-size", "40x30",
                                                 "xc:red", "xc:blue", "-loop", "0"}
                                  << "anim.gif"
                                  << "gif";
    QTest::newRow("palette png") << QStringList{"-size", "40x30", "gradient:red-blue", "-colors",
                                                "16"}
                                 << "PNG8:palette.png"
                                 << "png";
}

void tst_ImageObject::indexedSourcesPassThrough()
{
    requireTools({"convert"});
    QFETCH(QStringList, make);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    const QString target = path(name.section(':', -1));
    QString out;
    QVERIFY2(
        runImageTool("convert",
                     make + QStringList{name.contains(':') ? name.section(':', 0, 0) + ':' + target
                                                           : target},
                     &out),
        qPrintable(out));
    ImageObject image;
    QVERIFY2(image.setImagePath(target), qPrintable(image.errorString()));
    QVERIFY(!image.indexedData().isEmpty());
    image.setSaveType("public.jpeg"); // ignored: indexed pictures are never re-encoded
    image.setScales(true, 20, 0);
    const QString saved = image.saveWithFilename("copy", path("cache"));
    QVERIFY(saved.isEmpty()); // no such folder
    QVERIFY(QDir(m_dir->path()).mkdir("cache"));
    const QString written = image.saveWithFilename("copy", path("cache"));
    QCOMPARE(written, path("cache/copy." + extension));
    QCOMPARE(readAll(written), readAll(target));
}

void tst_ImageObject::interlacedPng_data()
{
    QTest::addColumn<QVariant>("interlaced");
    QTest::addColumn<int>("ihdrByte");
    QTest::newRow("on") << QVariant(true) << 1;
    QTest::newRow("off") << QVariant(false) << 0;
    QTest::newRow("unset") << QVariant() << 0;
}

void tst_ImageObject::interlacedPng()
{
    QFETCH(QVariant, interlaced);
    QFETCH(int, ihdrByte);
    const QString file = path("photo.jpg");
    QVERIFY(photoLikePicture(300, 200).save(file, "jpeg"));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    image.setSaveType("public.png");
    image.setInterlaced(interlaced);
    QCOMPARE(image.saveMetaAndOpts().value("{PNG}").toMap().value("InterlaceType").toInt(),
             ihdrByte);
    const QString written = image.saveWithFilename("p", m_dir->path());
    QVERIFY(written.endsWith("/p.png"));
    const QByteArray bytes = readAll(written);
    // Signature (8), IHDR length and name (8), width, height, depth, colour
    // type, compression, filter, then the interlace method at 28.
    QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(uchar(bytes.at(28))), ihdrByte);
    const QImage back(written);
    QCOMPARE(back.size(), QSize(300, 200));
    QVERIFY(psnr(back, image.currentImage()) > 60);
}

void tst_ImageObject::writersReadBack_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("extension");
    QTest::newRow("jpeg") << "public.jpeg"
                          << "jpeg";
    QTest::newRow("png") << "public.png"
                         << "png";
    QTest::newRow("jpeg 2000") << "public.jpeg-2000"
                               << "jp2";
    QTest::newRow("gif") << "com.compuserve.gif"
                         << "gif";
    QTest::newRow("pdf") << "com.adobe.pdf"
                         << "pdf";
}

void tst_ImageObject::writersReadBack()
{
    QFETCH(QString, type);
    QFETCH(QString, extension);
    const QString file = path("source.png");
    QVERIFY(photoLikePicture(480, 320).save(file));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    image.setScales(true, 240, 0);
    image.setSaveType(type);
    image.setQuality(0.9);
    const QImage rendered = image.currentImage();
    QCOMPARE(rendered.size(), QSize(240, 160));
    const QString written = image.saveWithFilename("out", m_dir->path());
    QCOMPARE(written, path("out." + extension));
    QCOMPARE(ImageObject::extensionForType(type), extension);

    if (extension == "pdf") {
        const QByteArray bytes = readAll(written);
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        // One page of 240 × 160 points holding the 240 × 160 picture.
        QVERIFY(QRegularExpression(R"(/MediaBox \[\s*0 0 240(\.0*)? 160(\.0*)?\s*\])")
                    .match(QString::fromLatin1(bytes))
                    .hasMatch());
        QVERIFY(bytes.contains("/Width 240") && bytes.contains("/Height 160"));
        return;
    }
    QImage back;
    if (extension == "jp2") {
        // Read back through the processor, and by ImageMagick when it knows JPEG 2000.
        ImageObject reader;
        QVERIFY2(reader.setImagePath(written), qPrintable(reader.errorString()));
        QCOMPARE(reader.saveType(), QString("public.jpeg-2000"));
        back = reader.currentImage();
    } else {
        back = QImage(written);
    }
    QCOMPARE(back.size(), QSize(240, 160));
    const double minimum = extension == "gif" ? 24 : extension == "png" ? 60 : 30;
    QVERIFY2(psnr(back, rendered) > minimum, qPrintable(QString::number(psnr(back, rendered))));
}

void tst_ImageObject::metadataKeptLessOrientation()
{
    requireTools({"convert", "exiftool"});
    const QString file = storedPhoto("meta", quadrants(64, 48), 6);
    QVERIFY(!file.isEmpty());
    QString out;
    QVERIFY2(runImageTool("exiftool",
                          {"-overwrite_original", "-n", "-Artist=Ann Example",
                           "-Copyright=Free to share", "-Make=Plumet Camera", "-ExifImageWidth=48",
                           "-ExifImageHeight=64", "-IPTC:Keywords=harbour",
                           "-XMP-dc:Subject=harbour", "-XResolution=300", "-YResolution=300", file},
                          &out),
             qPrintable(out));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    QCOMPARE(image.metadata().value("{TIFF}").toMap().value("Artist").toString(),
             QString("Ann Example"));
    image.setScales(true, 32, 0);
    image.setSaveType("public.jpeg");
    const QVariantMap options = image.saveMetaAndOpts();
    QVERIFY(!options.contains("Orientation"));
    QVERIFY(!options.value("{TIFF}").toMap().contains("Orientation"));
    QVERIFY(!options.value("{TIFF}").toMap().contains("XResolution"));
    QVERIFY(!options.value("{Exif}").toMap().contains("PixelXDimension"));
    QCOMPARE(options.value("ColorModel").toString(), QString("RGB"));

    const QString written = image.saveWithFilename("m", m_dir->path());
    QVERIFY(!written.isEmpty());
    const QJsonObject exif = exifOf(written);
    QCOMPARE(exif.value("EXIF:Artist").toString(), QString("Ann Example"));
    QCOMPARE(exif.value("EXIF:Copyright").toString(), QString("Free to share"));
    QCOMPARE(exif.value("EXIF:Make").toString(), QString("Plumet Camera"));
    QVERIFY(exif.value("IPTC:Keywords").toString().contains("harbour"));
    QVERIFY(exif.value("XMP:Subject").toString().contains("harbour"));
    QVERIFY2(!exif.contains("EXIF:Orientation"), qPrintable(QJsonDocument(exif).toJson()));
    QVERIFY(!exif.contains("EXIF:ExifImageWidth"));
    QVERIFY(!exif.contains("EXIF:XResolution"));
    QCOMPARE(exif.value("File:ImageWidth").toInt(), 32);
    QCOMPARE(exif.value("File:ImageHeight").toInt(), 24);

    // The same source as PNG keeps its metadata too.
    image.setSaveType("public.png");
    const QJsonObject png = exifOf(image.saveWithFilename("m", m_dir->path()));
    QCOMPARE(png.value("EXIF:Artist").toString(), QString("Ann Example"));
    QVERIFY(!png.contains("EXIF:Orientation"));
}

void tst_ImageObject::qualityOption()
{
    const QString file = path("q.png");
    QVERIFY(photoLikePicture(400, 300).save(file));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    image.setSaveType("public.jpeg");
    QVERIFY(!image.saveMetaAndOpts().contains("LossyCompressionQuality"));
    const qint64 standard = QFileInfo(image.saveWithFilename("a", m_dir->path())).size();
    image.setQuality(0.2);
    QCOMPARE(image.saveMetaAndOpts().value("LossyCompressionQuality").toDouble(), 0.2);
    const qint64 low = QFileInfo(image.saveWithFilename("b", m_dir->path())).size();
    image.setQuality(0.98);
    const qint64 high = QFileInfo(image.saveWithFilename("c", m_dir->path())).size();
    QVERIFY(low > 0 && low < standard && standard < high);
    image.setQuality(QVariant());
    QCOMPARE(image.quality(), 0.0);
}

void tst_ImageObject::wideGamutConvertedToSRgb()
{
    requireTools({"exiftool"});
    const QByteArray icc = rgbProfile("Wide Test RGB", widePrimaries);
    QVERIFY(writeAll(path("wide.icc"), icc));
    // A flat colour, as stored in the wide space.
    const QRgb stored = qRgb(40, 170, 90);
    QImage flat(32, 32, QImage::Format_RGB32);
    flat.fill(stored);
    const QString file = path("wide.png");
    QVERIFY(flat.save(file));
    QString out;
    QVERIFY2(runImageTool("exiftool",
                          {"-overwrite_original", "-ICC_Profile<=" + path("wide.icc"), file}, &out),
             qPrintable(out));

    // What that colour is in sRGB, by a conversion of its own.
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const uchar in[3] = {uchar(qRed(stored)), uchar(qGreen(stored)), uchar(qBlue(stored))};
    uchar expected[3] = {0, 0, 0};
    cmsDoTransform(transform, in, expected, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);

    ImageObject image;
    QVERIFY(image.setImagePath(file));
    QCOMPARE(image.metadata().value("ProfileName").toString(), QString("Wide Test RGB"));
    const QImage shown = image.currentImage();
    const QRgb got = shown.pixel(16, 16);
    QVERIFY2(std::abs(qRed(got) - expected[0]) <= 2 && std::abs(qGreen(got) - expected[1]) <= 2 &&
                 std::abs(qBlue(got) - expected[2]) <= 2,
             qPrintable(QString("got %1 %2 %3, expected %4 %5 %6")
                            .arg(qRed(got))
                            .arg(qGreen(got))
                            .arg(qBlue(got))
                            .arg(expected[0])
                            .arg(expected[1])
                            .arg(expected[2])));
    // A real change, not a profile ignored.
    QVERIFY(std::abs(qRed(got) - qRed(stored)) + std::abs(qGreen(got) - qGreen(stored)) > 10);
    QVERIFY(shown.colorSpace() == QColorSpace(QColorSpace::SRgb));
}

void tst_ImageObject::oversizedRefusedWithoutDecoding_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("jpeg") << "jpeg";
    QTest::newRow("png") << "png";
}

void tst_ImageObject::oversizedRefusedWithoutDecoding()
{
    QFETCH(QString, format);
    // A small picture whose header claims 20000 × 15000 pixels (300 megapixels).
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(quadrants(16, 16).save(&buffer, format.toLatin1()));
    }
    if (format == "jpeg") {
        const qsizetype sof = bytes.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        bytes[sof + 5] = char(15000 >> 8);
        bytes[sof + 6] = char(15000 & 0xFF);
        bytes[sof + 7] = char(20000 >> 8);
        bytes[sof + 8] = char(20000 & 0xFF);
    } else {
        bytes = pngClaiming(QSize(20000, 15000));
    }
    const QString file = path("huge." + format);
    QVERIFY(writeAll(file, bytes));
    QImageReader probe(file);
    QCOMPARE(probe.size(), QSize(20000, 15000));

    ThreadCpuTimer timer;
    ImageObject image;
    QVERIFY(!image.setImagePath(file));
    // Decoding 300 megapixels would take seconds.
    QVERIFY(timer.elapsed() < 200);
    QVERIFY2(image.errorString().contains("20000 × 15000") &&
                 image.errorString().contains("250 megapixels"),
             qPrintable(image.errorString()));
    QVERIFY(!image.hasImage());
    QCOMPARE(image.imageWidth(), 0);
    QVERIFY(image.saveWithFilename("x", m_dir->path()).isEmpty());
}

// GIFs whose logical screen Qt trusts when decoding but not when asked for
// the size: the header says a few pixels high, the decoder would paint a
// canvas thousands high (a gigabyte for the first). The picture is the size
// reported, and decoding and scaling it cost what that size costs (it took
// minutes).
void tst_ImageObject::aLogicalScreenBeyondTheReportedSizeCostsNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("8 × 6 on 62984 × 4102")
        << QByteArray::fromBase64("R0lGODlhCPYGEPAAAMwANjMAzCH5BAAACAAALAAAAAAIAAYAAAIMhI81AMwh+QQA"
                                  "AAAAACwAAAAACAAGAAACDISPeQFsDFuYtNpZAAA7")
        << QSize(8, 6);
    QTest::newRow("1544 × 6 on 1544 × 2048")
        << QByteArray::fromBase64(
               "R0lGODlhCAYACPAAAMwBNjcAzCEKBAAuAAAALAAAAAAISQYAAAIMNQAAAAAAAAC02lkmADs=")
        << QSize(1544, 6);
}

void tst_ImageObject::aLogicalScreenBeyondTheReportedSizeCostsNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    ImageObject image;
    ThreadCpuTimer timer;
    QVERIFY2(image.setImageData(bytes), qPrintable(image.errorString()));
    QCOMPARE(QSize(image.imageWidth(), image.imageHeight()), size);
    image.setScales(true, 0, 24);
    const QImage shown = image.currentImage();
    QVERIFY(timer.elapsed() < 500);
    QCOMPARE(shown.size(), QSize(image.scaledWidth(), image.scaledHeight()));
}

void tst_ImageObject::badSourcesRefusedWithReason_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("keep"); // per cent kept of a good file; -1 the bytes given, -2 no file
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "jpeg" << 0 << QByteArray() << "is empty";
    QTest::newRow("truncated jpeg") << "jpeg" << 60 << QByteArray() << "cut short";
    QTest::newRow("truncated png") << "png" << 60 << QByteArray() << "cut short";
    QTest::newRow("truncated gif") << "gif" << 60 << QByteArray() << "cut short";
    QTest::newRow("text") << "jpeg" << -1 << QByteArray("<html>no picture</html>\n")
                          << "no picture type";
    QTest::newRow("missing") << "jpeg" << -2 << QByteArray() << "does not exist";
}

void tst_ImageObject::badSourcesRefusedWithReason()
{
    QFETCH(QString, format);
    QFETCH(int, keep);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString file = path("bad.jpg");
    if (keep > 0) {
        QString good = path("good." + format);
        if (format == "gif") {
            requireTools({"convert"});
            QVERIFY(photoLikePicture(200, 150).save(path("good.png")));
            QVERIFY(runImageTool("convert", {path("good.png"), good}));
        } else {
            QVERIFY(photoLikePicture(200, 150).save(good, format.toLatin1()));
        }
        const QByteArray whole = readAll(good);
        QVERIFY(whole.size() > 1000);
        bytes = whole.left(whole.size() * keep / 100);
    }
    if (keep != -2)
        QVERIFY(writeAll(file, bytes));
    ImageObject image;
    QVERIFY(!image.setImagePath(file));
    QVERIFY(!image.hasImage());
    QVERIFY2(image.errorString().contains(reason), qPrintable(image.errorString()));
    QVERIFY(image.errorString().contains(file));
    QVERIFY(image.currentImage().isNull());
    QCOMPARE(image.scaledWidth(), 0);
    QVERIFY(image.saveWithFilename("x", m_dir->path()).isEmpty());
    QVERIFY(!QFile::exists(path("x.jpeg")));
}

void tst_ImageObject::typedByContentNotName()
{
    const QString file = path("photo.jpg"); // a PNG whatever its name says
    QVERIFY(photoLikePicture(64, 48).save(file, "png"));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    QCOMPARE(image.saveType(), QString("public.png"));
    QCOMPARE(image.originalType(), QString("public.png"));
    QVERIFY(!image.utiChanged());
    image.setSaveType("public.jpeg");
    QVERIFY(image.utiChanged());
    QVERIFY(image.saveWithFilename("c", m_dir->path()).endsWith("c.jpeg"));

    // A type of its own that is not written: converted, to JPEG unless told otherwise.
    const QString bmp = path("picture.png");
    QVERIFY(photoLikePicture(64, 48).save(bmp, "bmp"));
    ImageObject other;
    QVERIFY(other.setImagePath(bmp));
    QVERIFY(other.originalType().isEmpty());
    QVERIFY(other.utiChanged());

    // From bytes: JPEG to be written, no type of its own.
    ImageObject bytes;
    QVERIFY(bytes.setImageData(readAll(file)));
    QCOMPARE(bytes.saveType(), QString("public.jpeg"));
    QVERIFY(bytes.utiChanged());
    QCOMPARE(bytes.imageWidth(), 64);
}

void tst_ImageObject::onlyPngInterlaces()
{
    QVERIFY(ImageObject::supportsInterlace("public.png"));
    for (const QString& type : ImageObject::supportedSaveTypes())
        if (type != "public.png")
            QVERIFY2(!ImageObject::supportsInterlace(type), qPrintable(type));
    QCOMPARE(ImageObject::mimeTypeForType("public.jpeg"), QString("image/jpeg"));
    QCOMPARE(ImageObject::mimeTypeForType("com.adobe.pdf"), QString("application/pdf"));
}

void tst_ImageObject::lanczosMatchesVips_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("width");
    QTest::newRow("png to a half") << "png" << QSize(1200, 800) << 600;
    QTest::newRow("png to a third") << "png" << QSize(1200, 800) << 400;
    QTest::newRow("png enlarged") << "png" << QSize(300, 200) << 480;
    // Decoded at a quarter by the JPEG decoder, then resampled.
    QTest::newRow("jpeg to an eighth") << "jpeg" << QSize(1600, 1200) << 200;
}

void tst_ImageObject::lanczosMatchesVips()
{
    requireTools({"vips"});
    QFETCH(QString, format);
    QFETCH(QSize, source);
    QFETCH(int, width);
    const QString file = path("photo." + format);
    QVERIFY(photoLikePicture(source.width(), source.height()).save(file, format.toLatin1(), 95));
    const double scale = double(width) / source.width();
    const QString anchor = path("vips.png");
    QString out;
    QVERIFY2(runImageTool(
                 "vips",
                 {"resize", file, anchor, QString::number(scale, 'g', 10), "--kernel", "lanczos3"},
                 &out),
             qPrintable(out));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    image.setScales(true, width, 0);
    image.setSharpenLuminance(false, 0);
    const QImage ours = image.currentImage();
    QCOMPARE(ours.width(), width);
    const double db = psnr(ours, QImage(anchor));
    qInfo("PSNR against vips: %.1f dB", db);
    QVERIFY2(db >= 35, qPrintable(QString("PSNR %1 dB").arg(db)));
}

namespace {

// An RGB profile of the given primaries (D65 white) and curve, as ICC bytes.
QByteArray gammaProfile(const Chromaticities& c, double gamma)
{
    const cmsCIExyY white = {c.white.x(), c.white.y(), 1.0};
    const cmsCIExyYTRIPLE primaries = {{c.red.x(), c.red.y(), 1.0},
                                       {c.green.x(), c.green.y(), 1.0},
                                       {c.blue.x(), c.blue.y(), 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profileBytes(profile, "Test gamma RGB");
}

} // namespace

// Every kind of picture the desktop shows, transparent, through the
// conversion to PNG: its colours as lcms2 converts them from the picture's
// own colour description to sRGB, and its transparency kept. A PNG whose
// only colour information is gamma 2.2 with sRGB's primaries is sRGB.
void tst_ImageObject::picturesOfEveryKindConvertAsLcmsDoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("allowed"); // the greatest ΔE2000
    QTest::newRow("PNG 8-bit, gamma 1.8, wide primaries") << "png8-wide"
                                                          << "logo.png" << 1.5;
    QTest::newRow("PNG 16-bit, gamma 1.8, wide primaries") << "png16-wide"
                                                           << "logo.png" << 1.5;
    QTest::newRow("PNG 8-bit, gamma 2.2, sRGB primaries") << "png8-srgb"
                                                          << "logo.png" << 1.0;
    QTest::newRow("PNG 16-bit, gamma 2.2 alone") << "png16-gamma"
                                                 << "logo.png" << 1.0;
    QTest::newRow("PNG 8-bit, no colour chunks") << "png8-plain"
                                                 << "logo.png" << 1.0;
    QTest::newRow("WebP, lossless") << "webp"
                                    << "logo.webp" << 1.0;
    QTest::newRow("WebP named .jpg") << "webp"
                                     << "logo.jpg" << 1.0;
    // Qt's TIFF reader hands over colours multiplied by their alpha: those of
    // the fainter pixels are a little coarser.
    QTest::newRow("TIFF with a wide ICC profile") << "tiff-wide"
                                                  << "logo.tif" << 2.5;
    QTest::newRow("HEIC, lossless") << "heic"
                                    << "logo.heic" << 1.5;
    QTest::newRow("HEIC with a wide ICC profile") << "heic-wide"
                                                  << "logo.heic" << 1.5;
}

void tst_ImageObject::picturesOfEveryKindConvertAsLcmsDoes()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(double, allowed);
    const QImage sweep = colourSweep(64, 48);
    const bool deep = kind.startsWith("png16");
    // The values the file holds, as the reference reads them.
    const QImage source = deep ? sweep : sweep.convertToFormat(QImage::Format_RGBA8888);
    const QString target = path(file);
    QByteArray icc; // the profile lcms2 converts from; empty for sRGB
    QString out;
    if (kind.startsWith("png")) {
        const bool wide = kind.endsWith("wide");
        const double gamma = wide ? 1.8 : 2.2;
        const Chromaticities* primaries = wide                     ? &wideChromaticities
                                          : kind.endsWith("srgb")  ? &sRgbChromaticities
                                          : kind.endsWith("plain") ? nullptr
                                                                   : nullptr;
        if (wide)
            icc = gammaProfile(wideChromaticities, gamma);
        const QByteArray bytes =
            kind.endsWith("plain") ? QByteArray() : pngWithGamma(source, 1.0 / gamma, primaries);
        if (kind.endsWith("plain"))
            QVERIFY(source.save(target, "png"));
        else
            QVERIFY(writeAll(target, bytes));
    } else if (kind == "webp") {
        requireTools({"convert"});
        QVERIFY(source.save(path("made.png")));
        QVERIFY2(runImageTool("convert",
                              {path("made.png"), "-define", "webp:lossless=true", "webp:" + target},
                              &out),
                 qPrintable(out));
    } else if (kind == "tiff-wide") {
        // Colours stored apart from their alpha, as image editors write them.
        requireTools({"convert", "exiftool"});
        icc = rgbProfile("Wide Test RGB", widePrimaries);
        QVERIFY(writeAll(path("wide.icc"), icc));
        QVERIFY(source.save(path("made.png")));
        QVERIFY2(runImageTool("convert",
                              {path("made.png"), "-define", "tiff:alpha=unassociated", "-compress",
                               "zip", "tiff:" + target},
                              &out),
                 qPrintable(out));
        QVERIFY2(
            runImageTool("exiftool",
                         {"-q", "-overwrite_original", "-ICC_Profile<=" + path("wide.icc"), target},
                         &out),
            qPrintable(out));
    } else {
        requireTools({"heif-enc"});
        QImage made = source;
        if (kind == "heic-wide") {
            icc = rgbProfile("Wide Test RGB", widePrimaries);
            made.setColorSpace(QColorSpace::fromIccProfile(icc));
        }
        QVERIFY(made.save(path("made.png")));
        QVERIFY2(runImageTool("heif-enc",
                              {"-L", "-p", "chroma=444", "--matrix_coefficients=0",
                               path("made.png"), "-o", target},
                              &out),
                 qPrintable(out));
    }

    ImageObject image;
    QVERIFY2(image.setImagePath(target), qPrintable(image.errorString()));
    QVERIFY(image.metadata().value("HasAlpha").toBool());
    QCOMPARE(QSize(image.imageWidth(), image.imageHeight()), source.size());
    image.setSaveType("public.png");
    const QString written = image.saveWithFilename("out", m_dir->path());
    QVERIFY(!written.isEmpty());
    const QImage back(written);
    QVERIFY(back.hasAlphaChannel());
    // The colour of a pixel less than a quarter opaque is stored coarsely
    // by any 8-bit premultiplied pipeline; it hardly shows.
    const Difference difference = differenceFromLcms(source, icc, back, 64);
    qInfo("ΔE2000 worst %.2f, mean %.2f over %d pixels; alpha off by %d", difference.worst,
          difference.mean, difference.compared, difference.alphaError);
    QVERIFY(difference.compared > 1000);
    QVERIFY2(difference.worst <= allowed, qPrintable(QString::number(difference.worst)));
    QVERIFY2(difference.mean <= allowed / 2, qPrintable(QString::number(difference.mean)));
    QVERIFY2(difference.alphaError <= 1, qPrintable(QString::number(difference.alphaError)));
}

// A HEIC as phones send it: its Exif (camera, date, place) goes into the
// converted copy less the place, and an Exif orientation, which HEIF leaves
// to the container's own turns, does not turn the picture again.
void tst_ImageObject::heifIsReadWithItsMetadataAndNotTurnedTwice()
{
    requireTools({"heif-enc", "exiftool"});
    QVERIFY(quadrants(64, 48).save(path("made.png")));
    const QString heic = path("IMG_0001.HEIC");
    QString out;
    QVERIFY2(runImageTool("heif-enc", {"-q", "90", path("made.png"), "-o", heic}, &out),
             qPrintable(out));
    QVERIFY2(
        runImageTool("exiftool",
                     {"-q", "-overwrite_original", "-n", "-Orientation=6", "-Make=Plumet Phone",
                      "-DateTimeOriginal=2026:05:01 10:20:30", "-GPSLatitude=48.8584",
                      "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", heic},
                     &out),
        qPrintable(out));
    ImageObject image;
    QVERIFY2(image.setImagePath(heic), qPrintable(image.errorString()));
    QCOMPARE(image.orientation(), 1);
    QCOMPARE(QSize(image.imageWidth(), image.imageHeight()), QSize(64, 48));
    QVERIFY(image.hasLocation());
    // Not a type written for the web: JPEG, as the picture has no transparency.
    QCOMPARE(image.saveType(), QString("public.jpeg"));
    QVERIFY(image.utiChanged());
    const QImage shown = image.currentImage();
    QVERIFY(near(shown.pixel(16, 12), Qt::red));
    QVERIFY(near(shown.pixel(48, 12), Qt::green));
    QVERIFY(near(shown.pixel(16, 36), Qt::blue));
    const QString written = image.saveWithFilename("phone", m_dir->path());
    QVERIFY(written.endsWith("phone.jpeg"));
    const QJsonObject exif = exifOf(written);
    QCOMPARE(exif.value("EXIF:Make").toString(), QString("Plumet Phone"));
    QCOMPARE(exif.value("EXIF:DateTimeOriginal").toString(), QString("2026:05:01 10:20:30"));
    QVERIFY2(!exif.contains("EXIF:GPSLatitude"), qPrintable(QJsonDocument(exif).toJson()));
    QVERIFY(!exif.contains("EXIF:Orientation"));
    QCOMPARE(exif.value("File:ImageWidth").toInt(), 64);
}

// Copies written for the web leave out where the picture was taken (the Exif
// GPS block, the XMP and IPTC places) and keep the camera, the date and the
// copyright; kept when asked. The source is never touched.
void tst_ImageObject::locationLeftOutUnlessKept_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("keep");
    QTest::newRow("JPEG") << "public.jpeg" << false;
    QTest::newRow("JPEG, location kept") << "public.jpeg" << true;
    QTest::newRow("PNG") << "public.png" << false;
    QTest::newRow("PNG, location kept") << "public.png" << true;
}

void tst_ImageObject::locationLeftOutUnlessKept()
{
    requireTools({"exiftool"});
    QFETCH(QString, type);
    QFETCH(bool, keep);
    const QString photo = path("photo.jpg");
    QVERIFY(photoLikePicture(120, 80).save(photo, "jpeg", 90));
    QString out;
    QVERIFY2(runImageTool("exiftool",
                          {"-q", "-overwrite_original", "-n", "-Make=Plumet Phone",
                           "-Copyright=Ann Example", "-DateTimeOriginal=2026:05:01 10:20:30",
                           "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945",
                           "-GPSLongitudeRef=E", "-GPSAltitude=35", "-XMP-photoshop:City=Paris",
                           "-XMP-iptcCore:Location=Champ de Mars", "-IPTC:City=Paris",
                           "-IPTC:Country-PrimaryLocationName=France", photo},
                          &out),
             qPrintable(out));
    const QByteArray original = readAll(photo);

    ImageObject image;
    QVERIFY(image.setImagePath(photo));
    QVERIFY(image.hasLocation());
    QVERIFY(!image.keepsLocation());
    image.setKeepsLocation(keep);
    image.setSaveType(type);
    QCOMPARE(image.saveMetaAndOpts().contains("{GPS}"), keep);
    const QString written = image.saveWithFilename("copy", m_dir->path());
    QVERIFY(!written.isEmpty());
    const QJsonObject exif = exifOf(written);
    QCOMPARE(exif.value("EXIF:Make").toString(), QString("Plumet Phone"));
    QCOMPARE(exif.value("EXIF:Copyright").toString(), QString("Ann Example"));
    QCOMPARE(exif.value("EXIF:DateTimeOriginal").toString(), QString("2026:05:01 10:20:30"));
    const QStringList places{"EXIF:GPSLatitude", "EXIF:GPSLongitude", "EXIF:GPSAltitude",
                             "XMP:City", "XMP:Location"};
    for (const QString& key : places)
        QVERIFY2(exif.contains(key) == keep, qPrintable(key));
    if (type == "public.jpeg") // exiv2 writes IPTC into JPEG files only
        QCOMPARE(exif.contains("IPTC:City"), keep);
    QCOMPARE(ImageObject().setImagePath(written), true);
    QCOMPARE(readAll(photo), original);
}

// A file that is no picture plumet reads is refused in a sentence that names
// it by its name and says why: its type when it is a picture of another kind
// (never "damaged" then), its size, what is missing or broken.
void tst_ImageObject::refusalsNameTheFileAndWhy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("text named .jpg")
        << "notes.jpg"
        << "text"
        << "\u201cnotes.jpg\u201d is not a picture: it is a plain text document.";
    QTest::newRow("Photoshop picture")
        << "layers.psd"
        << "psd"
        << "\u201clayers.psd\u201d is a Photoshop picture, which plumet cannot read.";
    QTest::newRow("empty file") << "empty.png"
                                << "empty"
                                << "\u201cempty.png\u201d is empty: there is no picture in it.";
    QTest::newRow("truncated JPEG")
        << "cut.jpg"
        << "cut"
        << "\u201ccut.jpg\u201d is cut short: the end of its picture is missing.";
    QTest::newRow("PNG with a broken chunk")
        << "broken.png"
        << "broken chunk"
        << "\u201cbroken.png\u201d is damaged: its IDAT chunk is broken.";
    QTest::newRow("HEIC with no picture item") << "empty.heic"
                                               << "heic without picture"
                                               << "\u201cempty.heic\u201d holds no picture.";
    QTest::newRow("over the cap") << "huge.png"
                                  << "huge"
                                  << "\u201chuge.png\u201d is 20000 × 15000 pixels, more than the "
                                     "250 megapixels a picture may have.";
    QTest::newRow("missing") << "gone.jpg"
                             << "missing"
                             << "\u201cgone.jpg\u201d was not found.";
}

void tst_ImageObject::refusalsNameTheFileAndWhy()
{
    QFETCH(QString, file);
    QFETCH(QString, make);
    QFETCH(QString, refusal);
    const QString target = path(file);
    QByteArray bytes;
    if (make == "text") {
        bytes = "Shopping list\nbread\nmilk\n";
    } else if (make == "psd") {
        // A Photoshop file's header: signature, version 1, 3 channels of 8 bits.
        bytes = QByteArray("8BPS\x00\x01", 6) + QByteArray(6, '\0') +
                QByteArray("\x00\x03\x00\x00\x00\x10\x00\x00\x00\x10\x00\x08\x00\x03", 14) +
                QByteArray(64, '\0');
    } else if (make == "cut") {
        QVERIFY(photoLikePicture(200, 150).save(path("whole.jpg"), "jpeg"));
        const QByteArray whole = readAll(path("whole.jpg"));
        bytes = whole.left(whole.size() / 2);
    } else if (make == "broken chunk") {
        QVERIFY(photoLikePicture(200, 150).save(path("whole.png"), "png"));
        bytes = readAll(path("whole.png"));
        const qsizetype idat = bytes.indexOf("IDAT");
        QVERIFY(idat > 0);
        bytes[idat + 40] = char(bytes[idat + 40] ^ 0x5A);
    } else if (make == "heic without picture") {
        bytes = heifWithoutPicture();
    } else if (make == "huge") {
        bytes = pngClaiming(QSize(20000, 15000));
    }
    if (make != "missing")
        QVERIFY(writeAll(target, bytes));
    ImageObject image;
    QVERIFY(!image.setImagePath(target));
    QCOMPARE(image.refusal(), refusal);
    QCOMPARE(ImageObject::refusalFor(target), refusal);
    QCOMPARE(ImageObject::refusalFor(target, "Holiday"), QString(refusal).replace(file, "Holiday"));
    QVERIFY(image.errorString().contains(target));
}

// The processor's sizes come out as asked when one side was worked out from
// the other: a thumbnail 100 high is 100 high (it was 98), and the even-size
// crop takes a pixel off an odd side only.
void tst_ImageObject::sizesAskedForComeOut_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("made");
    QTest::newRow("1080p frame, 177 × 100") << QSize(1920, 1080) << 177 << 100 << QSize(176, 100);
    QTest::newRow("4:3 photo, 133 × 100") << QSize(1600, 1200) << 133 << 100 << QSize(132, 100);
    QTest::newRow("tall photo, 360 × 480") << QSize(1000, 1333) << 360 << 480 << QSize(360, 480);
    QTest::newRow("width set, height worked out")
        << QSize(1000, 667) << 480 << 320 << QSize(480, 320);
    QTest::newRow("height alone") << QSize(800, 600) << 0 << 100 << QSize(132, 100);
    QTest::newRow("width alone, odd") << QSize(1000, 600) << 333 << 0 << QSize(332, 198);
    QTest::newRow("sizes of another ratio: the width rules")
        << QSize(1600, 1200) << 200 << 100 << QSize(200, 150);
}

void tst_ImageObject::sizesAskedForComeOut()
{
    QFETCH(QSize, source);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, made);
    QCOMPARE(ImageObject::scaledSizeFor(source, width, height), made);
    const QString file = path("picture.png");
    QVERIFY(photoLikePicture(source.width(), source.height()).save(file));
    ImageObject image;
    QVERIFY(image.setImagePath(file));
    image.setScales(true, width, height);
    QCOMPARE(QSize(image.scaledWidth(), image.scaledHeight()), made);
    QCOMPARE(image.currentImage().size(), made);
}

QTEST_MAIN(tst_ImageObject)
#include "tst_imageobject.moc"
