#include "RVEdgePopUp.h"
#include "RVTagButtonView.h"
#include "RVTextView.h"
#include "ScreenshotSaver.h"
#include "TagBarLayout.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace plumet::test;

namespace {

RVTagPtr tag(const QString& title, const QString& icon, const QString& element = "b")
{
    RVTagPtr made = RVTag::create();
    made->setTitle(title);
    made->setIcon(icon);
    made->setOpenTag(element);
    made->closeTag();
    return made;
}

QList<RVTagButtonCell> cells(int count)
{
    QList<RVTagButtonCell> list(count);
    for (int i = 0; i < count; ++i) {
        list[i].tag = tag(QStringLiteral("t%1").arg(i), QStringLiteral("x"));
        list[i].label = QStringLiteral("x");
    }
    return list;
}

QList<int> lefts(const QList<RVTagButtonCell>& cells)
{
    QList<int> result;
    for (const RVTagButtonCell& cell : cells)
        result.append(cell.frame.x());
    return result;
}

int firstInOverflow(const QList<RVTagButtonCell>& cells)
{
    for (int i = 0; i < cells.size(); ++i) {
        if (cells.at(i).inOverflow)
            return i;
    }
    return -1;
}

QStringList titles(const QList<RVTagPtr>& tags)
{
    QStringList result;
    for (const RVTagPtr& t : tags)
        result.append(t->title());
    return result;
}

} // namespace

// The tag bar: its layout as a function, the animation, the overflow menu,
// cells dragged along the bar, the switch and the labels.
class tst_TagBar : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void animationHalvesTheWayToRest();
    void labels_data();
    void labels();
    void reordered_data();
    void reordered();
    void clickAndOverflowApplyTheirOwnTag();
    void cellDroppedOnTheBarMovesItsTag();
    void toggleButtonsWithNothingIsOff();
    void resizePlacesTheOverflowButton();
    void iconEditsReachTheBar();
    void keysPopTheOverflowMenuAndTipsNameTheTag_data();
    void keysPopTheOverflowMenuAndTipsNameTheTag();
};

void tst_TagBar::layout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("gapIndex");
    QTest::addColumn<QList<int>>("expectedLefts");
    QTest::addColumn<int>("overflowFrom");

    QTest::newRow("200 wide") << 200 << 10 << -1
                              << QList<int>{0, 23, 46, 69, 92, 115, 138, 161, 184, 207} << 7;
    QTest::newRow("nothing wide") << 0 << 2 << -1 << QList<int>{0, 23} << 0;
    QTest::newRow("20 wide") << 20 << 2 << -1 << QList<int>{0, 23} << 0;
    QTest::newRow("44 wide: 24 reaches 24") << 44 << 2 << -1 << QList<int>{0, 23} << 0;
    QTest::newRow("45 wide holds one") << 45 << 2 << -1 << QList<int>{0, 23} << 1;
    QTest::newRow("2000 wide holds all") << 2000 << 3 << -1 << QList<int>{0, 23, 46} << -1;
    QTest::newRow("gap before the third") << 200 << 4 << 2 << QList<int>{0, 23, 69, 92} << -1;
    QTest::newRow("gap at the start") << 200 << 2 << 0 << QList<int>{23, 46} << -1;
    QTest::newRow("gap past the end") << 200 << 2 << 2 << QList<int>{0, 23} << -1;
    QTest::newRow("gap pushes into overflow")
        << 200 << 8 << 0 << QList<int>{23, 46, 69, 92, 115, 138, 161, 184} << 6;
}

void tst_TagBar::layout()
{
    QFETCH(int, width);
    QFETCH(int, count);
    QFETCH(int, gapIndex);
    QFETCH(QList<int>, expectedLefts);
    QFETCH(int, overflowFrom);
    QList<RVTagButtonCell> laid = cells(count);
    QVERIFY(TagBarLayout::step(laid, width, 22, gapIndex >= 0 ? TagBarLayout::GapWidth : 0,
                               gapIndex, true));
    QCOMPARE(lefts(laid), expectedLefts);
    QCOMPARE(firstInOverflow(laid), overflowFrom);
    // Past the first cell in overflow, all are.
    for (int i = std::max(overflowFrom, 0); overflowFrom >= 0 && i < laid.size(); ++i)
        QVERIFY(laid.at(i).inOverflow);
    for (const RVTagButtonCell& cell : laid)
        QCOMPARE(cell.frame.size(), QSize(24, 22));

    // A hidden cell takes no place and loses its overflow mark.
    if (count >= 2) {
        laid[0].hidden = true;
        laid[0].inOverflow = true;
        TagBarLayout::step(laid, width, 22, 0, -1, true);
        QVERIFY(!laid.at(0).inOverflow);
        QCOMPARE(laid.at(1).frame.x(), 0);
    }
}

void tst_TagBar::animationHalvesTheWayToRest()
{
    QList<RVTagButtonCell> laid = cells(8);
    TagBarLayout::step(laid, 400, 22, 0, -1, true);
    // A gap opens before the first cell: each step halves the way, by 1 px at least.
    int steps = 0;
    QList<int> before = lefts(laid);
    while (!TagBarLayout::step(laid, 400, 22, TagBarLayout::GapWidth, 0, false)) {
        const QList<int> now = lefts(laid);
        for (int i = 0; i < now.size(); ++i) {
            const int target = 23 + 23 * i;
            const int moved = now.at(i) - before.at(i);
            const int left = target - before.at(i);
            QVERIFY(left == 0 || (moved >= 1 && moved <= std::max(1, left / 2)));
        }
        before = now;
        QVERIFY(++steps < 20);
    }
    QCOMPARE(lefts(laid), (QList<int>{23, 46, 69, 92, 115, 138, 161, 184}));
    QVERIFY(steps >= 4); // 23 px: 11, 6, 3, 1, 1, 1
    // At rest, one more step moves nothing and says so.
    QVERIFY(TagBarLayout::step(laid, 400, 22, TagBarLayout::GapWidth, 0, false));
}

void tst_TagBar::labels_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("label");

    QTest::newRow("default") << QString(QChar(0x2756)) << QString(QChar(0x2756));
    QTest::newRow("trimmed") << QStringLiteral("  xy") << QStringLiteral("x");
    QTest::newRow("spaces") << QStringLiteral("   ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("flag") << QString::fromUtf8("🇩🇪🇫🇷") << QString::fromUtf8("🇩🇪");
    QTest::newRow("skin tone") << QString::fromUtf8("👍🏽!") << QString::fromUtf8("👍🏽");
    QTest::newRow("decomposed e acute")
        << QString::fromUtf8("e\u0301t") << QString::fromUtf8("e\u0301");
    QTest::newRow("astral") << QString::fromUtf8("𝄞x") << QString::fromUtf8("𝄞");
}

void tst_TagBar::labels()
{
    QFETCH(QString, icon);
    QFETCH(QString, label);
    QCOMPARE(RVTagButtonCell::labelFor(icon), label);
}

void tst_TagBar::reordered_data()
{
    // Tags a..e; b and d have no icon. The bar shows a, c, e. Only the
    // dragged tag moves: b and d keep their order with the rest.
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<int>("visibleIndex");
    QTest::addColumn<QString>("order");

    QTest::newRow("a to the end") << "a" << 2 << "bcdea";
    QTest::newRow("e to the front") << "e" << 0 << "eabcd";
    QTest::newRow("a rightwards between c and e") << "a" << 1 << "bcade";
    QTest::newRow("e leftwards between a and c") << "e" << 1 << "abecd";
    QTest::newRow("a where it was") << "a" << 0 << "abcde";
    QTest::newRow("c where it was") << "c" << 1 << "abcde";
    QTest::newRow("past the end is the end") << "c" << 9 << "abdec";
    QTest::newRow("before the start is the start") << "e" << -3 << "eabcd";
}

void tst_TagBar::reordered()
{
    QFETCH(QString, dragged);
    QFETCH(int, visibleIndex);
    QFETCH(QString, order);
    QList<RVTagPtr> tags;
    for (const QChar c : QStringLiteral("abcde"))
        tags.append(tag(c, c == 'b' || c == 'd' ? QString() : QString(c)));
    RVTagButtonView bar;
    bar.setButtonsFromArray(tags);
    QCOMPARE(bar.numberOfButtons(), 3);
    RVTagPtr moved;
    QList<RVTagButtonCell> laid = bar.cells();
    for (RVTagButtonCell& cell : laid) {
        if (cell.tag->title() == dragged) {
            moved = cell.tag;
            cell.hidden = true;
        }
    }
    QCOMPARE(titles(TagBarLayout::reordered(tags, laid, moved, visibleIndex)).join(QString()),
             order);
}

void tst_TagBar::clickAndOverflowApplyTheirOwnTag()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new RVTagButtonView(&window);
    auto* source = new RVTextView(&window);
    column->addWidget(bar);
    column->addWidget(source);
    // Tags without icons between tags with them, and one without a title.
    const QList<RVTagPtr> tags{tag("Bold", "B", "b"),     tag("No icon 1", "  ", "s"),
                               tag("Italic", "I", "i"),   tag("No icon 2", QString(), "u"),
                               tag("Code", "C", "code"),  tag(QString(), "Q", "q"),
                               tag("Small", "S", "small")};
    bar->setButtonsFromArray(tags);
    column->setContentsMargins(0, 0, 0, 0);
    window.resize(100, 200); // room for three cells: the limit is 80
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    source->setPlainText(QStringLiteral("word"));
    source->setFocus();
    source->selectAll();
    QTRY_VERIFY(source->hasFocus());

    QCOMPARE(bar->numberOfButtons(), 5);
    const int overflowFrom = firstInOverflow(bar->cells());
    QVERIFY2(overflowFrom > 0 && overflowFrom < 5, qPrintable(QString::number(overflowFrom)));
    QVERIFY(bar->overflowButton()->isVisible());

    // A click on the second cell applies Italic, not the tag without icon.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cells().at(1).frame.center());
    QCOMPARE(source->toPlainText(), QStringLiteral("<i>word</i>"));
    QVERIFY(source->hasFocus());

    // Each overflow item shows its own tag, an untitled one its icon.
    bar->fillOverflowMenu();
    QStringList items;
    for (QAction* item : bar->overflowButton()->popMenu()->actions())
        items.append(item->text());
    QStringList expected;
    for (int i = overflowFrom; i < 5; ++i) {
        const RVTagButtonCell& cell = bar->cells().at(i);
        expected.append(cell.tag->title().isEmpty() ? cell.label + QStringLiteral("  Untitled")
                                                    : cell.tag->title());
    }
    QCOMPARE(items, expected);
    QVERIFY(items.contains(QStringLiteral("Small")));
    source->selectAll();
    bar->overflowButton()->popMenu()->actions().last()->trigger();
    QCOMPARE(source->toPlainText(), QStringLiteral("<small><i>word</i></small>"));
    saveScreenGrab(&window, QStringLiteral("tag-bar-overflowing"));
}

void tst_TagBar::cellDroppedOnTheBarMovesItsTag()
{
    QList<RVTagPtr> tags{tag("a", "A"), tag("b", QString()), tag("c", "C"), tag("d", "D")};
    RVTagButtonView bar;
    bar.resize(300, 22);
    bar.setButtonsFromArray(tags);
    QList<RVTagPtr> reordered;
    bar.setReorderHandler([&](const QList<RVTagPtr>& order) { reordered = order; });
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // a dragged along the bar: its cell hides and a gap opens where it would land.
    QMimeData data;
    data.setData(QString::fromLatin1(RVTagButtonView::CellMimeType),
                 tags.at(0)->uniqueID().toUtf8());
    QDragEnterEvent enter(QPoint(2, 10), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(bar.cells().at(0).hidden);
    // Past the middle of d (the second visible cell, at 23, its middle at 47): after it.
    const QPoint end(23 + 24 + 3, 10);
    QDragMoveEvent move(end, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    QVERIFY(move.isAccepted());
    QTRY_VERIFY(!bar.isAnimating());
    QCOMPARE(bar.cells().at(1).frame.x(), 0);  // c
    QCOMPARE(bar.cells().at(2).frame.x(), 23); // d, the gap after it
    QDropEvent drop(end, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &drop);
    QVERIFY(drop.isAccepted());
    // a alone moves, to just after d; b keeps its order with c and d.
    QCOMPARE(titles(reordered), (QStringList{"b", "c", "d", "a"}));
    QVERIFY(!bar.cells().at(0).hidden);

    // A drag of a tag this bar does not show, or of anything else, is refused.
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(RVTagButtonView::CellMimeType), "no such tag");
    QDragEnterEvent refused(QPoint(2, 10), Qt::MoveAction, &foreign, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &refused);
    QVERIFY(!refused.isAccepted());
}

void tst_TagBar::toggleButtonsWithNothingIsOff()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new RVTagButtonView(&window);
    auto* source = new RVTextView(&window);
    column->addWidget(bar);
    column->addWidget(source);
    bar->setButtonsFromArray({tag("Bold", "B", "b")});
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    source->setPlainText(QStringLiteral("word"));
    source->setFocus();
    source->selectAll();

    bar->toggleButtons(std::nullopt);
    QVERIFY(!bar->buttonsEnabled());
    QVERIFY(!bar->overflowButton()->isEnabled());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cells().at(0).frame.center());
    QCOMPARE(source->toPlainText(), QStringLiteral("word"));
    bar->toggleButtons(true);
    QVERIFY(bar->overflowButton()->isEnabled());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cells().at(0).frame.center());
    QCOMPARE(source->toPlainText(), QStringLiteral("<b>word</b>"));
    bar->toggleButtons(false);
    QVERIFY(!bar->buttonsEnabled());
}

void tst_TagBar::resizePlacesTheOverflowButton()
{
    RVTagButtonView bar;
    QList<RVTagPtr> tags;
    for (int i = 0; i < 30; ++i)
        tags.append(tag(QStringLiteral("t%1").arg(i), QString::number(i % 10)));
    bar.setButtonsFromArray(tags);
    bar.resize(200, 22);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(firstInOverflow(bar.cells()), 7);
    const QRect button = bar.overflowButton()->geometry();
    QCOMPARE(button.right(), bar.width() - 1);
    QCOMPARE(button.top(), (bar.height() - button.height()) / 2);
    // A resize lays the cells out at once, no animation.
    bar.resize(400, 22);
    QVERIFY(!bar.isAnimating());
    QCOMPARE(firstInOverflow(bar.cells()), 16);
    QCOMPARE(bar.overflowButton()->geometry().right(), 399);
}

void tst_TagBar::iconEditsReachTheBar()
{
    RVTagButtonView bar;
    const RVTagPtr bold = tag("Bold", "B");
    const RVTagPtr italic = tag("Italic", "I");
    bar.setButtonsFromArray({bold, italic});
    QCOMPARE(bar.numberOfButtons(), 2);
    bold->setIcon(QStringLiteral("  "));
    QCOMPARE(bar.numberOfButtons(), 1);
    QCOMPARE(bar.cells().at(0).tag, italic);
    bold->setIcon(QString::fromUtf8("★"));
    QCOMPARE(bar.numberOfButtons(), 2);
    QCOMPARE(bar.cells().at(0).label, QString::fromUtf8("★"));
}

void tst_TagBar::keysPopTheOverflowMenuAndTipsNameTheTag_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pops");
    QTest::newRow("space") << int(Qt::Key_Space) << true;
    QTest::newRow("up") << int(Qt::Key_Up) << true;
    QTest::newRow("down") << int(Qt::Key_Down) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << false;
}

void tst_TagBar::keysPopTheOverflowMenuAndTipsNameTheTag()
{
    QFETCH(int, key);
    QFETCH(bool, pops);
    RVTagButtonView bar;
    QList<RVTagPtr> tags;
    for (int i = 0; i < 12; ++i)
        tags.append(tag(QStringLiteral("Tag %1").arg(i), QString::number(i % 10)));
    bar.setButtonsFromArray(tags);
    bar.resize(120, 22);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // The menu runs its own loop: note that it opened there, and close it.
    QMenu* menu = bar.overflowButton()->popMenu();
    bool opened = false;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
        if (menu->isVisible()) {
            opened = true;
            menu->close();
        }
    });
    look.start();
    QTest::keyClick(bar.overflowButton(), Qt::Key(key));
    QCOMPARE(opened, pops);
    if (pops)
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Tag 4")); // 69 + 24 < 100

    // A cell's tip names its tag.
    QHelpEvent tip(QEvent::ToolTip, bar.cells().at(1).frame.center(),
                   bar.mapToGlobal(bar.cells().at(1).frame.center()));
    QApplication::sendEvent(&bar, &tip);
    QCOMPARE(QToolTip::text(), QStringLiteral("Tag 1"));
    QToolTip::hideText();
}

QTEST_MAIN(tst_TagBar)
#include "tst_tagbar.moc"
