// Scrolling the photo browser's grid: 500 photos whose pictures came from the
// fake service through the browser's own loader, captions on, a 1000 × 700
// view scrolled in 60 steps of 37 px, each step painted at once; the median
// paint of a frame against Qt's list view in icon mode over the same pictures
// and titles, run after run, interleaved.
#include "Benchmark.h"
#include "FUFlickrPhotos.h"
#include "FUFlickrToken.h"
#include "FakeFlickr.h"
#include "FlickrTestDoubles.h"
#include "MUPhotoView.h"
#include "PLUMETPreferences.h"
#include "PluginHostServices.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <algorithm>

namespace {

constexpr int photoCount = 500;
constexpr int steps = 60;
constexpr int step = 37;

QByteArray picture(int i)
{
    const bool portrait = i % 4 == 1;
    QImage image(portrait ? 180 : 240, portrait ? 240 : 160, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 140, 200));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return buffer.data();
}

QByteArray photoList()
{
    QString photos;
    for (int i = 0; i < photoCount; ++i)
        photos += QStringLiteral("<photo id=\"%1\" owner=\"12037949754@N01\" secret=\"a1b2c3\" "
                                 "server=\"65535\" farm=\"66\" title=\"%2\" />")
                      .arg(10000 + i)
                      .arg(i % 7 == 0 ? QStringLiteral("A long title for photo %1 taken on a "
                                                       "walk along the coast at dawn")
                                            .arg(i)
                                      : QStringLiteral("Photo %1").arg(i));
    return QStringLiteral("<rsp stat=\"ok\"><photos page=\"1\" pages=\"1\">%1</photos></rsp>")
        .arg(photos)
        .toUtf8();
}

struct Frames {
    double median = 0;
    double worst = 0;
};

// One pass down the view: each step's paint, in milliseconds.
Frames scrollPass(QAbstractScrollArea& view)
{
    std::vector<double> frames;
    for (int i = 1; i <= steps; ++i) {
        view.verticalScrollBar()->setValue(i * step);
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    view.verticalScrollBar()->setValue(0);
    std::sort(frames.begin(), frames.end());
    return {frames[frames.size() / 2], frames.back()};
}

} // namespace

class bench_FlickrGrid : public QObject {
    Q_OBJECT
private slots:
    void scroll500();
};

void bench_FlickrGrid::scroll500()
{
    FakeFlickr fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
    QList<FakeFlickr::Answer> pictures;
    for (int i = 0; i < photoCount; ++i)
        pictures << FakeFlickr::picture(picture(i));
    QVERIFY(fake.script("image", pictures));
    QVERIFY(fake.script("flickr.photos.search", {{photoList()}}));

    plumet::test::MapPreferences preferences;
    preferences.values.insert("rv_flickr_service", fake.serviceSetting({"rest", "images"}));
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    FUFlickrPhotos loader(token, &PluginHostServices::sharedInstance());
    loader.setImageSize(QSize(180, 180));
    QVERIFY(loader.downloadPhotos(FUFlickrPhotos::Request{
        QStringLiteral("flickr.photos.search"), {{"tags", "coast"}, {"per_page", "10"}}}));
    QSignalSpy loaded(&loader, &FUFlickrPhotos::photosLoaded);
    QVERIFY(loaded.wait(240000));
    QCOMPARE(loader.photos().size(), photoCount);
    for (const auto& photo : loader.photos())
        QVERIFY(!photo->image().isNull());

    MUPhotoView grid;
    grid.setFrameShape(QFrame::NoFrame);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setShowCaptions(true);
    grid.resize(1000, 700);
    grid.show();
    grid.setPhotosArray(MUPhotoView::Photos(loader.photos().cbegin(), loader.photos().cend()));
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QStandardItemModel model;
    for (const auto& photo : loader.photos())
        model.appendRow(
            new QStandardItem(QIcon(QPixmap::fromImage(photo->image())), photo->title()));
    QListView list;
    list.setFrameShape(QFrame::NoFrame);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setViewMode(QListView::IconMode);
    list.setUniformItemSizes(true);
    list.setMovement(QListView::Static);
    list.setResizeMode(QListView::Adjust);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setIconSize(QSize(180, 180));
    list.setGridSize(grid.gridSize().toSize());
    list.setModel(&model);
    list.resize(1000, 700);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setCurrentIndex(model.index(1, 0)); // both show a selection
    grid.setSelectedPhotoIndex(1);
    QCOMPARE(grid.viewport()->size(), list.viewport()->size());

    QVERIFY(list.verticalScrollBar()->maximum() >= steps * step);
    QVERIFY(grid.verticalScrollBar()->maximum() >= steps * step);
    // The first pass makes what both keep (scaled pictures, shadows).
    scrollPass(grid);
    scrollPass(list);
    double worst = 0;
    const auto comparison = plumet::test::interleaved(
        9,
        [&] {
            const Frames frames = scrollPass(grid);
            worst = std::max(worst, frames.worst);
            return frames.median;
        },
        [&] { return scrollPass(list).median; });
    plumet::test::printComparison("flickr_grid_scroll_500",
                                  QStringLiteral("QListView in icon mode, same pictures"),
                                  comparison);
    std::printf("  worst frame of ours: %.2f ms\n", worst);
    std::fflush(stdout);
    QVERIFY2(comparison.ours.median() < 8, "a frame of the grid takes 8 ms or more");
}

QTEST_MAIN(bench_FlickrGrid)
#include "bench_flickrgrid.moc"
