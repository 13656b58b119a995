// The thumbnail grid: its layout, the rectangles of a photo, the keys and the
// mouse, captions shortened in the middle, the fast drawing that settles, the
// selection kept while pictures arrive, and what a cell looks like.
#include "MUPhotoView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

struct TestPhoto : MUPhoto {
    QImage picture;
    QString name;
    QImage image() const override { return picture; }
    QString title() const override { return name; }
};

QImage filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

MUPhotoView::Photos photos(int count, const QImage& image = QImage(), const QString& title = {})
{
    MUPhotoView::Photos list;
    for (int i = 0; i < count; ++i) {
        auto photo = std::make_shared<TestPhoto>();
        photo->picture = image;
        photo->name = title.isNull() ? QStringLiteral("Photo %1").arg(i) : title;
        list << photo;
    }
    return list;
}

// A grid whose viewport is `width` × `height`.
struct Grid {
    MUPhotoView view;
    // Hides the frame and the vertical scroll bar so the viewport is exactly width × height, which
    // the pixel and scroll numbers below rely on. The view is shown before any test sends keys or
    // clicks or grabs it.
    Grid(int width, int height)
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(width, height);
        view.show();
    }
    // The scroll bar is hidden but its value still tracks the scroll position, so it is read from
    // there.
    int scroll() const { return view.verticalScrollBar()->value(); }
};

} // namespace

class tst_MUPhotoView : public QObject {
    Q_OBJECT
private slots:
    void startValues();
    void layout_data();
    void layout();
    void newArrayKeepsTheScrollOnlyForTheSameCount();
    void photoIsScaledAndCentredInItsCell();
    void indexAtPoint();
    void keys_data();
    void keys();
    void pageKeysAndMovesScroll();
    void mouseSelectsAndClears();
    void captionsAreShortenedInTheMiddle_data();
    void captionsAreShortenedInTheMiddle();
    void fastDrawingSettlesAfterASecondOfQuiet();
    void selectionStaysWhilePicturesArrive();
    void drawsPhotoShadowPlaceholderAndSelection();
};

// The 180 photo size plus 25 spacing makes the 205-wide cell that every other test counts with.
// The shadow colour follows the background: a light background gets half-transparent black and a
// dark one gets half-transparent white.
void tst_MUPhotoView::startValues()
{
    MUPhotoView view;
    QCOMPARE(view.photoSize(), 180.0);
    QCOMPARE(view.photoVerticalSpacing(), 25.0);
    QCOMPARE(view.photoHorizontalSpacing(), 25.0);
    QCOMPARE(view.selectedPhotoIndex(), -1);
    QVERIFY(!view.showCaptions());
    QVERIFY(view.isDonePhotoResizing());
    QCOMPARE(view.photoCount(), 0);
    view.setBackgroundColor(QColor::fromRgbF(0.98, 0.98, 0.98));
    QCOMPARE(view.shadowBoxColor(), QColor::fromRgbF(0, 0, 0, 0.5));
    view.setBackgroundColor(QColor::fromRgbF(0.1, 0.1, 0.1));
    QCOMPARE(view.shadowBoxColor(), QColor::fromRgbF(1, 1, 1, 0.5));
}

// Columns are the count of whole 205 cells that fit, capped at the photo count, and never fewer
// than one. For example, 665 / 205 ≈ 3.24 gives 3 columns, and 7 photos fill ceil(7/3) = 3 rows.
// At 120 wide there is still one column and the cell stays 205. With 2 photos in 1000 px, the 2
// columns take 500 each.
void tst_MUPhotoView::layout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("cellWidth");
    // Cells are 205 wide; what is left over is shared by the columns.
    QTest::newRow("7 in three cells") << 7 << 665 << 3 << 3 << 665.0 / 3;
    QTest::newRow("narrower than a cell") << 7 << 120 << 1 << 7 << 205.0;
    QTest::newRow("more room than photos") << 2 << 1000 << 2 << 1 << 500.0;
    QTest::newRow("exactly two cells") << 4 << 410 << 2 << 2 << 205.0;
    QTest::newRow("no photos") << 0 << 665 << 0 << 0 << 205.0;
}

void tst_MUPhotoView::layout()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, cellWidth);
    Grid grid(width, 300);
    // Every row reads the same values after a single setPhotosArray, so layout is computed when
    // the list arrives or the geometry is queried.
    grid.view.setPhotosArray(photos(count));
    QCOMPARE(grid.view.columns(), columns);
    QCOMPARE(grid.view.rows(), rows);
    QCOMPARE(grid.view.gridSize().width(), cellWidth);
    QCOMPARE(grid.view.gridSize().height(), 205.0);
    // The content is never shorter than the 300 px viewport. Three rows give 615, and an empty
    // view gives 300.
    QCOMPARE(grid.view.contentHeight(), std::max(rows * 205.0, 300.0));
    // Photo 6 in 3 columns sits in row 6 / 3 = 2 and column 0, so its top is 2 × 205 = 410.
    if (count == 7 && columns == 3) // the last row holds one photo
        QCOMPARE(grid.view.gridRectAtIndex(6).topLeft(), QPointF(0, 410));
    // Captions make each row as much higher as the caption's line.
    grid.view.setShowCaptions(true);
    // The caption line is the ceiling of the bounding height of a sample word in the caption font,
    // the same rounding the view is expected to use.
    const double caption = std::ceil(
        QFontMetricsF(grid.view.captionFont()).boundingRect(QStringLiteral("Example")).height());
    QCOMPARE(grid.view.gridSize().height(), 205.0 + caption);
}

// Thirty photos in 3 columns make 10 rows, or 2050 px, so a scroll of 500 is in range. An array of
// equal length keeps the position, and a different length goes back to the top.
void tst_MUPhotoView::newArrayKeepsTheScrollOnlyForTheSameCount()
{
    Grid grid(665, 300);
    grid.view.setPhotosArray(photos(30));
    grid.view.verticalScrollBar()->setValue(500);
    QCOMPARE(grid.scroll(), 500);
    grid.view.setPhotosArray(photos(30));
    QCOMPARE(grid.scroll(), 500);
    grid.view.setPhotosArray(photos(29));
    QCOMPARE(grid.scroll(), 0);
}

// Two 205 cells fit exactly in 410. A 400×300 picture scaled to fit 180 uses 180/400 = 0.45,
// giving 180×135, and the 300×400 one gives 135×180. The centre of cell 0 is at 102.5, and the
// half-pixel tolerance allows for rounding.
void tst_MUPhotoView::photoIsScaledAndCentredInItsCell()
{
    Grid grid(410, 300);
    MUPhotoView::Photos list = photos(2, filled(400, 300, Qt::red));
    static_cast<TestPhoto*>(list[1].get())->picture = filled(300, 400, Qt::blue);
    grid.view.setPhotosArray(list);
    const QRectF landscape = grid.view.photoRectAtIndex(0);
    QCOMPARE(landscape.size(), QSizeF(180, 135));
    QVERIFY(qAbs(landscape.center().x() - 102.5) <= 0.5);
    QVERIFY(qAbs(landscape.center().y() - 102.5) <= 0.5);
    QCOMPARE(grid.view.photoRectAtIndex(1).size(), QSizeF(135, 180));
    // Without a picture the placeholder is a square of the photo size.
    static_cast<TestPhoto*>(list[0].get())->picture = QImage();
    QCOMPARE(grid.view.photoRectAtIndex(0).size(), QSizeF(180, 180));
    // A caption takes the bottom of the cell; the photo centres above it.
    grid.view.setShowCaptions(true);
    const QRectF title = grid.view.titleRectAtIndex(1);
    const QRectF cell = grid.view.gridRectAtIndex(1);
    QCOMPARE(title.bottom(), cell.bottom());
    // The title strip is the caption line plus 6 px.
    QCOMPARE(title.height(), std::ceil(QFontMetricsF(grid.view.captionFont())
                                           .boundingRect(QStringLiteral("Example"))
                                           .height()) +
                                 6);
    QVERIFY(grid.view.photoRectAtIndex(1).bottom() <= title.top());
}

// Cells are 665 / 3 ≈ 221.7 wide and 205 high. The point (230, 420) falls in row 2, column 1,
// which would be index 7, and with only 7 photos that gives -1.
void tst_MUPhotoView::indexAtPoint()
{
    Grid grid(665, 300);
    grid.view.setPhotosArray(photos(7));
    QCOMPARE(grid.view.indexAtPoint(QPointF(10, 10)), 0);
    QCOMPARE(grid.view.indexAtPoint(QPointF(230, 10)), 1);
    QCOMPARE(grid.view.indexAtPoint(QPointF(10, 420)), 6);
    QCOMPARE(grid.view.indexAtPoint(QPointF(230, 420)), -1); // past the last photo
}

// At an edge the selection stays where it is. From no selection, Left keeps none, Right and Down
// take the first photo, and Up takes the last. Down adds 3 (2 → 5), but 4 + 3 = 7 does not exist,
// so 4 stays.
void tst_MUPhotoView::keys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    // 7 photos in 3 columns.
    const int none = Qt::NoModifier;
    QTest::newRow("left at the first") << 0 << int(Qt::Key_Left) << none << 0;
    QTest::newRow("left") << 4 << int(Qt::Key_Left) << none << 3;
    QTest::newRow("left from none") << -1 << int(Qt::Key_Left) << none << -1;
    QTest::newRow("right from none") << -1 << int(Qt::Key_Right) << none << 0;
    QTest::newRow("right at the last") << 6 << int(Qt::Key_Right) << none << 6;
    QTest::newRow("down from none") << -1 << int(Qt::Key_Down) << none << 0;
    QTest::newRow("down") << 2 << int(Qt::Key_Down) << none << 5;
    QTest::newRow("down past the end") << 4 << int(Qt::Key_Down) << none << 4;
    QTest::newRow("up from none takes the last") << -1 << int(Qt::Key_Up) << none << 6;
    QTest::newRow("up in the first row") << 1 << int(Qt::Key_Up) << none << 1;
    QTest::newRow("up") << 5 << int(Qt::Key_Up) << none << 2;
    QTest::newRow("home") << 5 << int(Qt::Key_Home) << none << 0;
    QTest::newRow("end") << 0 << int(Qt::Key_End) << none << 6;
    // Control with End only scrolls, so the selection stays at 0.
    QTest::newRow("scroll to the end only scrolls")
        << 0 << int(Qt::Key_End) << int(Qt::ControlModifier) << 0;
}

void tst_MUPhotoView::keys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    Grid grid(665, 300);
    grid.view.setPhotosArray(photos(7));
    grid.view.setSelectedPhotoIndex(from);
    QTest::keyClick(&grid.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(grid.view.selectedPhotoIndex(), to);
    // Each move shows the photo it went to.
    if (to >= 0 && modifiers == Qt::NoModifier) {
        const QRectF cell = grid.view.gridRectAtIndex(to);
        QVERIFY(cell.top() >= grid.scroll() - 1);
        QVERIFY(cell.bottom() <= grid.scroll() + 300 + 1);
    }
}

// Ten rows of 205 give 2050 px of content against a 300 px viewport, so the largest scroll is
// 1750.
void tst_MUPhotoView::pageKeysAndMovesScroll()
{
    Grid grid(665, 300);
    grid.view.setPhotosArray(photos(30)); // 10 rows of 205
    QTest::keyClick(&grid.view, Qt::Key_PageDown);
    QCOMPARE(grid.scroll(), 290); // the visible height less 10
    QTest::keyClick(&grid.view, Qt::Key_PageUp);
    QCOMPARE(grid.scroll(), 0);
    QTest::keyClick(&grid.view, Qt::Key_End);
    QCOMPARE(grid.view.selectedPhotoIndex(), 29);
    QCOMPARE(grid.scroll(), 2050 - 300);
    // Control with Home scrolls to the top but leaves photo 29 selected.
    QTest::keyClick(&grid.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid.scroll(), 0);
    QCOMPARE(grid.view.selectedPhotoIndex(), 29);
    // Photo 29 + 3 = 32 is past the end, so the selection stays. The key still scrolls photo 29
    // back into view, at the bottom.
    QTest::keyClick(&grid.view, Qt::Key_Down); // no row below: stays, and shows it again
    QCOMPARE(grid.view.selectedPhotoIndex(), 29);
    QCOMPARE(grid.scroll(), 2050 - 300);
}

// The 500 px height keeps row 1, where photo 4 sits, fully visible. The spy counts changes between
// having and not having a selection: select, clear, select, clear makes 4.
void tst_MUPhotoView::mouseSelectsAndClears()
{
    Grid grid(665, 500);
    grid.view.setPhotosArray(photos(7, filled(400, 300, Qt::red)));
    QSignalSpy has(&grid.view, &MUPhotoView::hasSelectionChanged);
    const QPoint onPhoto = grid.view.photoRectAtIndex(4).center().toPoint();
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, {}, onPhoto);
    QCOMPARE(grid.view.selectedPhotoIndex(), 4);
    QCOMPARE(has.size(), 1);
    // Control on the selected photo takes the selection back.
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::ControlModifier, onPhoto);
    QCOMPARE(grid.view.selectedPhotoIndex(), -1);
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, {}, onPhoto);
    // In the cell but beside the picture: nothing is selected.
    const QRectF cell = grid.view.gridRectAtIndex(4);
    // A 400×300 picture is 135 tall, centred in a 205 cell, leaving about 35 px above it. So top +
    // 5 is inside the cell but off the picture.
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, {},
                      QPoint(int(cell.center().x()), int(cell.top()) + 5));
    QCOMPARE(grid.view.selectedPhotoIndex(), -1);
    QCOMPARE(has.size(), 4);
}

void tst_MUPhotoView::captionsAreShortenedInTheMiddle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("width");
    QTest::newRow("fits") << QStringLiteral("Beach") << 200.0;
    // At 37 characters, this title splits into a left half of 18 and a right half of 19.
    QTest::newRow("too wide") << QStringLiteral("A walk along the beach at dawn in May") << 90.0;
    QTest::newRow("ten thousand characters") << QString(10000, QLatin1Char('w')) << 150.0;
    // Two pixels is narrower than any character, so both halves end up empty.
    QTest::newRow("narrower than the dots") << QStringLiteral("Sunset over the bay") << 2.0;
}

// A shortened title is expected to be a prefix of the title, then "...", then a suffix of it.
void tst_MUPhotoView::captionsAreShortenedInTheMiddle()
{
    QFETCH(QString, title);
    QFETCH(double, width);
    MUPhotoView view;
    const QFontMetricsF metrics(view.captionFont());
    const QString elided = view.elidedTitle(title, width);
    if (metrics.horizontalAdvance(title) <= width) {
        QCOMPARE(elided, title);
        return;
    }
    const qsizetype dots = elided.indexOf(QStringLiteral("..."));
    QVERIFY(dots > 0 || width < metrics.horizontalAdvance(QStringLiteral("w...w")));
    const QString left = elided.left(dots);
    const QString right = elided.mid(dots + 3);
    QVERIFY(title.startsWith(left));
    QVERIFY(title.endsWith(right));
    // One character off each half at a time: the halves stay even.
    QCOMPARE(title.size() / 2 - left.size(), title.size() - title.size() / 2 - right.size());
    if (left.isEmpty())
        return; // nothing fits
    QVERIFY(metrics.horizontalAdvance(elided) <= width);
    // and no more than needed was taken off.
    const QString longer =
        title.left(left.size() + 1) + QStringLiteral("...") + title.right(right.size() + 1);
    QVERIFY(metrics.horizontalAdvance(longer) > width);
}

// The injected clock returns milliseconds, so the test moves time by hand instead of waiting. Time
// advances only through `now` and explicit checkPhotoResizeSettled calls, never through the timer
// firing.
void tst_MUPhotoView::fastDrawingSettlesAfterASecondOfQuiet()
{
    qint64 now = 1000000;
    Grid grid(665, 300);
    grid.view.setClock([&now] { return now; });
    grid.view.setPhotosArray(photos(30));
    grid.view.verticalScrollBar()->setValue(1000);
    // Taken before the resize: 1000 / 2050 ≈ 0.49 of the content is above the viewport.
    const double fraction = 1000 / grid.view.contentHeight();
    grid.view.setPhotoSize(100);
    QVERIFY(!grid.view.isDonePhotoResizing());
    QVERIFY(grid.view.photoResizeTimer().isActive());
    QCOMPARE(grid.view.photoResizeTimer().interval(), 500);
    // The top of what shows stays at the same share of the whole.
    QVERIFY(qAbs(grid.scroll() / grid.view.contentHeight() - fraction) < 0.01);

    now += 600;
    grid.view.checkPhotoResizeSettled();
    QVERIFY(!grid.view.isDonePhotoResizing());
    // Changing the spacing restarts the quiet period at +600. Then +900 is still short of a
    // second, while +1001 passes it, so drawing settles and the polling timer stops.
    grid.view.setPhotoHorizontalSpacing(10); // another change starts the second again
    now += 900;
    grid.view.checkPhotoResizeSettled();
    QVERIFY(!grid.view.isDonePhotoResizing());
    now += 101;
    grid.view.checkPhotoResizeSettled();
    QVERIFY(grid.view.isDonePhotoResizing());
    QVERIFY(!grid.view.photoResizeTimer().isActive());
}

// Pictures arriving for photos 1, 3 and 6, including the selected one, leave the selection and the
// signal untouched.
void tst_MUPhotoView::selectionStaysWhilePicturesArrive()
{
    Grid grid(665, 500);
    MUPhotoView::Photos list = photos(7);
    grid.view.setPhotosArray(list);
    grid.view.setSelectedPhotoIndex(3);
    QSignalSpy has(&grid.view, &MUPhotoView::hasSelectionChanged);
    for (int i : {1, 3, 6}) {
        static_cast<TestPhoto*>(list[i].get())->picture = filled(240, 180, Qt::green);
        grid.view.photoChanged(i);
    }
    QCOMPARE(grid.view.selectedPhotoIndex(), 3);
    QVERIFY(has.isEmpty());
    // A new list is another matter.
    grid.view.setPhotosArray(photos(7));
    QCOMPARE(grid.view.selectedPhotoIndex(), -1);
    QCOMPARE(has.size(), 1);
}

// Photo 2 has no picture, so it is drawn as a placeholder. Colours are read back from a grab of
// the viewport.
void tst_MUPhotoView::drawsPhotoShadowPlaceholderAndSelection()
{
    Grid grid(665, 500);
    const QColor background = QColor::fromRgbF(0.98, 0.98, 0.98);
    grid.view.setBackgroundColor(background);
    grid.view.setSelectionBorderColor(Qt::blue);
    MUPhotoView::Photos list = photos(3, filled(400, 300, Qt::red));
    static_cast<TestPhoto*>(list[2].get())->picture = QImage();
    grid.view.setPhotosArray(list);
    const QImage shown = grid.view.viewport()->grab().toImage();
    const QRectF photo = grid.view.photoRectAtIndex(0);
    QCOMPARE(QColor(shown.pixel(photo.center().toPoint())), QColor(Qt::red));
    // The shadow falls right and down, softly.
    const QColor belowRight(shown.pixel(photo.bottomRight().toPoint() + QPoint(2, 2)));
    QVERIFY(belowRight.lightnessF() < background.lightnessF() - 0.05);
    const QColor aboveLeft(shown.pixel(photo.topLeft().toPoint() - QPoint(8, 8)));
    QVERIFY(aboveLeft.lightnessF() > belowRight.lightnessF());
    // The photo without a picture shows only its outline.
    const QRectF placeholder = grid.view.photoRectAtIndex(2);
    // The placeholder's centre is exactly the background colour, so its inside is left unfilled.
    QCOMPARE(shown.pixel(placeholder.center().toPoint()), background.rgb());

    // The selected photo wears the border and no shadow.
    grid.view.setSelectedPhotoIndex(0);
    const QImage selected = grid.view.viewport()->grab().toImage();
    // The point sampled is 3 px left of the photo and 17 px below its top, which lies on the left
    // side of the selection border. Selecting does not change the layout, so the earlier photo
    // rectangle still applies.
    QCOMPARE(QColor(selected.pixel((photo.topLeft() - QPointF(3, 3)).toPoint() + QPoint(0, 20))),
             QColor(Qt::blue));
}

// QTEST_MAIN creates the application object, which the widgets need, and then runs each private
// slot as a test.
QTEST_MAIN(tst_MUPhotoView)
#include "tst_muphotoview.moc"
