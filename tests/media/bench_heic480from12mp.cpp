#include "Benchmark.h"
#include "ImageObject.h"
#include "ImageTestTools.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cstdio>

// A 12-megapixel HEIC as a phone sends it (4032 × 3024) becomes the
// 480-pixel-wide JPEG at quality 85 an image attachment uploads, through
// libheif and our scaler; against libheif's own converter (heif-convert,
// Debian 12's heif-dec) writing the picture out and vipsthumbnail making the
// 480-pixel JPEG of that, with as many threads. vipsthumbnail reading the
// HEIC itself is printed beside it.
class bench_Heic480From12mp : public QObject {
    Q_OBJECT
private slots:
    void heic480From12mp();
};

void bench_Heic480From12mp::heic480From12mp()
{
    for (const char* tool : {"heif-enc", "heif-convert", "vipsthumbnail"})
        if (plumet::test::imageTool(tool).isEmpty())
            QSKIP(qPrintable(QString(tool) + " is not installed (scripts/install-deps.sh)"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString heic = dir.filePath("IMG_0001.HEIC");
    {
        // Detail and a little sensor grain, as a phone photo has.
        QImage picture = plumet::test::grainyPhoto(4032, 3024, 4, 20261213);
        const QString png = dir.filePath("made.png");
        QVERIFY(picture.save(png));
        QString out;
        QVERIFY2(plumet::test::runImageTool("heif-enc", {"-q", "80", png, "-o", heic}, &out),
                 qPrintable(out));
        QFile::remove(png);
    }

    const int pool = QThreadPool::globalInstance()->maxThreadCount();
    const QByteArray concurrency = "VIPS_CONCURRENCY=" + QByteArray::number(pool);
    const QString folder = dir.filePath("cache");
    QVERIFY(QDir().mkpath(folder));

    const auto ours = [&] {
        QString image;
        const double ms = plumet::test::millisecondsOf([&] {
            ImageObject full;
            full.setImagePath(heic);
            full.setScales(true, 480, 0);
            full.setSaveType("public.jpeg");
            full.setQuality(0.85);
            image = full.saveWithFilename("IMG_0001", folder);
        });
        if (QImageReader(image).size() != QSize(480, 360))
            qFatal("wrong size: %s", qPrintable(image));
        return ms;
    };
    const QString decoded = folder + "/decoded.jpg";
    const auto anchor = [&] {
        bool ok = true;
        const double ms = plumet::test::millisecondsOf([&] {
            ok = plumet::test::runImageTool("heif-convert", {"-q", "95", heic, decoded}) &&
                 plumet::test::runImageTool(
                     "vipsthumbnail", {decoded, "-s", "480x", "-o", folder + "/vips.jpg[Q=85]"},
                     nullptr, concurrency);
        });
        if (!ok || QImageReader(folder + "/vips.jpg").size() != QSize(480, 360))
            qFatal("heif-convert and vipsthumbnail failed");
        return ms;
    };
    const auto vipsAlone = [&] {
        bool ok = true;
        const double ms = plumet::test::millisecondsOf([&] {
            ok = plumet::test::runImageTool(
                "vipsthumbnail", {heic, "-s", "480x", "-o", folder + "/direct.jpg[Q=85]"}, nullptr,
                concurrency);
        });
        if (!ok)
            qFatal("vipsthumbnail could not read the HEIC");
        return ms;
    };
    // Warm all three (and the file cache) once.
    ours();
    anchor();
    vipsAlone();
    std::printf("heic_480_from_12mp: 4032 x 3024 HEIC -> 480 x 360 JPEG q85; %d threads each "
                "(VIPS_CONCURRENCY=%d)\n",
                pool, pool);
    const plumet::test::Comparison comparison = plumet::test::interleaved(7, ours, anchor);
    plumet::test::printComparison(
        "heic_480_from_12mp",
        QStringLiteral("heif-convert to JPEG, then vipsthumbnail -s 480x, VIPS_CONCURRENCY=%1")
            .arg(pool),
        comparison);
    const plumet::test::Comparison direct = plumet::test::interleaved(7, ours, vipsAlone);
    std::printf("heic_480_from_12mp: for comparison, vipsthumbnail reading the HEIC itself: "
                "min %.2f ms, median %.2f ms (ours: median %.2f ms, ratio %.2f)\n",
                direct.anchor.min(), direct.anchor.median(), direct.ours.median(),
                direct.ours.median() / direct.anchor.median());
    QVERIFY2(comparison.ours.median() <= comparison.anchor.median(),
             "a 480-pixel JPEG of a 12-megapixel HEIC takes longer than heif-convert and "
             "vipsthumbnail");
}

QTEST_GUILESS_MAIN(bench_Heic480From12mp)
#include "bench_heic480from12mp.moc"
