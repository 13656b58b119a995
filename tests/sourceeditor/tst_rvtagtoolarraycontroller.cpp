#include "NotificationCenter.h"
#include "RVAttributeArrayController.h"
#include "RVTagTool.h"
#include "RVTagToolArrayController.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace {

RVTagPtr tag(const QString& title)
{
    RVTagPtr made = RVTag::create();
    made->setTitle(title);
    made->setOpenTag(QStringLiteral("b"));
    return made;
}

QString order(const QList<RVTagPtr>& tags)
{
    QString result;
    for (const RVTagPtr& t : tags)
        result += t->title();
    return result;
}

QList<RVTagPtr> letters(const QString& titles)
{
    QList<RVTagPtr> tags;
    for (const QChar c : titles)
        tags.append(tag(c));
    return tags;
}

} // namespace

// The tag list of the custom-tag window: moves by drag, the edits that reach
// the menu and the bars, undo, and the attribute table beside it.
class tst_RVTagToolArrayController : public QObject {
    Q_OBJECT
private slots:
    void init();
    void movedList_data();
    void movedList();
    void dropSelectsTheMovedRows();
    void titleForTagAtIndex();
    void editsReachTheMenuAndTheBars();
    void undoTakesBackRemoveReorderAndEdits();
    void attributesSortedAndSized_data();
    void attributesSortedAndSized();
    void attributesEditedAndUndone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RVTagTool> m_store;
};

void tst_RVTagToolArrayController::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RVTagTool>(m_dir->filePath(QStringLiteral("customtags.plist")));
    m_store->setSaveDelay(60 * 60 * 1000);
}

void tst_RVTagToolArrayController::movedList_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("dropRow");
    QTest::addColumn<QString>("result");

    QTest::newRow("rows 0 and 1 below row 3") << QList<int>{0, 1} << 3 << "cabde";
    QTest::newRow("to the end") << QList<int>{0, 1} << 5 << "cdeab";
    QTest::newRow("up to the top") << QList<int>{3, 4} << 0 << "deabc";
    QTest::newRow("apart, to the middle") << QList<int>{0, 4} << 2 << "baecd";
    QTest::newRow("onto itself") << QList<int>{2} << 2 << "abcde";
    QTest::newRow("just below itself") << QList<int>{2} << 3 << "abcde";
    QTest::newRow("unordered rows") << QList<int>{1, 0} << 3 << "cabde";
}

void tst_RVTagToolArrayController::movedList()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, dropRow);
    QFETCH(QString, result);
    QCOMPARE(order(RVTagToolArrayController::movedList(letters("abcde"), rows, dropRow)), result);
}

void tst_RVTagToolArrayController::dropSelectsTheMovedRows()
{
    m_store->setCustomTags(letters("abcde"));
    RVTagToolArrayController tags(*m_store);
    QAbstractItemModelTester tester(&tags, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy selected(&tags, &RVTagToolArrayController::selectRows);
    QSignalSpy posted(&tags, &QAbstractItemModel::modelReset);
    // Rows 0 and 1 dragged below row 3, as the table view hands them over.
    std::unique_ptr<QMimeData> data(tags.mimeData({tags.index(0, 0), tags.index(1, 1)}));
    QVERIFY(data->hasFormat(QString::fromLatin1(RVTagToolArrayController::ReorderMimeType)));
    QVERIFY(tags.canDropMimeData(data.get(), Qt::MoveAction, 3, 0, {}));
    QVERIFY(!tags.canDropMimeData(data.get(), Qt::CopyAction, 3, 0, {}));
    tags.dropMimeData(data.get(), Qt::MoveAction, 3, 0, {});
    QCOMPARE(order(m_store->customTags()), QStringLiteral("cabde"));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first(), (QVariantList{1, 2}));
    QVERIFY(m_store->hasUnsavedChanges());
    // Another kind of drag is refused.
    QMimeData other;
    other.setText(QStringLiteral("0"));
    QVERIFY(!tags.canDropMimeData(&other, Qt::MoveAction, 0, 0, {}));
}

void tst_RVTagToolArrayController::titleForTagAtIndex()
{
    m_store->setCustomTags(letters("ab"));
    RVTagToolArrayController tags(*m_store);
    QCOMPARE(tags.titleForTagAtIndex(1), QStringLiteral("b"));
    QCOMPARE(tags.titleForTagAtIndex(2), QStringLiteral("<oops>"));
    QCOMPARE(tags.titleForTagAtIndex(-1), QStringLiteral("<oops>"));
}

void tst_RVTagToolArrayController::editsReachTheMenuAndTheBars()
{
    m_store->setCustomTags(letters("ab"));
    QMenu menu;
    m_store->loadUI(&menu);
    RVTagToolArrayController tags(*m_store);
    int bars = 0;
    QObject observer;
    NotificationCenter::sharedInstance().observe(QStringLiteral("reorderTagButtons"), &observer,
                                                 [&](const Notification&) { ++bars; });
    QVERIFY(tags.setData(tags.index(0, RVTagToolArrayController::TitleColumn), "Bold"));
    QCOMPARE(menu.actions().first()->text(), QStringLiteral("Bold"));
    QCOMPARE(bars, 1);
    QVERIFY(tags.setData(tags.index(0, RVTagToolArrayController::ShortcutColumn),
                         QString::fromUtf8("⌘⌥B")));
    QCOMPARE(menu.actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
    tags.addTag(1);
    // The three tags, then the way to the tag editor after a separator.
    QCOMPARE(menu.actions().size(), 5);
    QCOMPARE(bars, 3);
    // The shown icon is its first grapheme; editing it sets the whole text.
    QVERIFY(tags.setData(tags.index(0, RVTagToolArrayController::IconColumn), "  xy"));
    QCOMPARE(tags.index(0, RVTagToolArrayController::IconColumn).data().toString(), "x");
    QCOMPARE(m_store->customTags().first()->icon(), QStringLiteral("  xy"));
    NotificationCenter::sharedInstance().removeObserver(&observer);
}

void tst_RVTagToolArrayController::undoTakesBackRemoveReorderAndEdits()
{
    m_store->setCustomTags(letters("abcd"));
    RVTagToolArrayController tags(*m_store);
    QUndoStack* undo = tags.undoStack();
    const RVTagPtr b = m_store->customTags().at(1);

    tags.removeTags({1, 2});
    QCOMPARE(order(m_store->customTags()), QStringLiteral("ad"));
    undo->undo();
    QCOMPARE(order(m_store->customTags()), QStringLiteral("abcd"));
    QCOMPARE(m_store->customTags().at(1), b); // the same tag, not a copy
    undo->redo();
    QCOMPARE(order(m_store->customTags()), QStringLiteral("ad"));
    undo->undo();

    tags.moveTags({3}, 0);
    QCOMPARE(order(m_store->customTags()), QStringLiteral("dabc"));
    // A bar's drop: the whole list in a new order.
    QList<RVTagPtr> swapped = m_store->customTags();
    swapped.swapItemsAt(0, 1);
    tags.reorderTags(swapped);
    QCOMPARE(order(m_store->customTags()), QStringLiteral("adbc"));
    undo->undo();
    QCOMPARE(order(m_store->customTags()), QStringLiteral("dabc"));
    undo->undo();
    QCOMPARE(order(m_store->customTags()), QStringLiteral("abcd"));

    tags.setData(tags.index(0, RVTagToolArrayController::TitleColumn), "Bold");
    tags.setData(tags.index(0, RVTagToolArrayController::CloseTagColumn), false);
    QCOMPARE(m_store->customTags().first()->markupString("s", {}), QStringLiteral("<b/>"));
    undo->undo();
    QCOMPARE(m_store->customTags().first()->markupString("s", {}), QStringLiteral("<b>s</b>"));
    undo->undo();
    QCOMPARE(m_store->customTags().first()->title(), QStringLiteral("a"));

    const int added = tags.addTag(-1);
    QCOMPARE(added, 4);
    QCOMPARE(m_store->customTags().size(), 5);
    undo->undo();
    QCOMPARE(order(m_store->customTags()), QStringLiteral("abcd"));
}

void tst_RVTagToolArrayController::attributesSortedAndSized_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("none") << 0 << 1 << false;
    QTest::newRow("one") << 1 << 1 << false;
    QTest::newRow("five") << 5 << 5 << false;
    QTest::newRow("six") << 6 << 5 << true;
    QTest::newRow("seven") << 7 << 5 << true;
}

void tst_RVTagToolArrayController::attributesSortedAndSized()
{
    QFETCH(int, count);
    QFETCH(int, rows);
    QFETCH(bool, scrolls);
    QUndoStack undo;
    RVAttributeArrayController attributes(&undo);
    const RVTagPtr edited = tag(QStringLiteral("t"));
    RVAttributeList list;
    for (int i = 0; i < count; ++i)
        list.append(
            RVAttribute::create(i % 2 ? QStringLiteral("b%1").arg(i) : QStringLiteral("A%1").arg(i),
                                QStringLiteral("v")));
    edited->setAttributes(list);
    attributes.setTag(edited);
    QCOMPARE(attributes.rowCount(), count);
    for (int i = 1; i < count; ++i)
        QVERIFY(attributes.attributeAt(i - 1)->tagAttribute().compare(
                    attributes.attributeAt(i)->tagAttribute(), Qt::CaseInsensitive) <= 0);
    QTableView table;
    attributes.adjustView(table);
    QCOMPARE(RVAttributeArrayController::visibleRows(count), rows);
    QCOMPARE(table.height(), rows * 16 + 2);
    QCOMPARE(table.verticalScrollBarPolicy(),
             scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void tst_RVTagToolArrayController::attributesEditedAndUndone()
{
    QUndoStack undo;
    RVAttributeArrayController attributes(&undo);
    QAbstractItemModelTester tester(&attributes,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const RVTagPtr edited = tag(QStringLiteral("t"));
    edited->setAttributes(RVAttributeList{RVAttribute::create("title", "x")});
    attributes.setTag(edited);
    const int row = attributes.add();
    QCOMPARE(row, 0); // no name sorts first
    QCOMPARE(edited->attributes().size(), 2);
    // Without a name or a value: kept, greyed, left out of the markup.
    QVERIFY(attributes.index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!attributes.index(1, 0).data(Qt::ForegroundRole).isValid());
    attributes.setData(attributes.index(0, 0), QStringLiteral("class"));
    QCOMPARE(edited->markupString("s", {}), QStringLiteral("<b title=\"x\">s</b>"));
    attributes.setData(attributes.index(0, 1), QStringLiteral("big"));
    QCOMPARE(edited->markupString("s", {}), QStringLiteral("<b class=\"big\" title=\"x\">s</b>"));
    undo.undo();
    QCOMPARE(edited->markupString("s", {}), QStringLiteral("<b title=\"x\">s</b>"));
    undo.redo();
    attributes.remove(attributes.rowCount() - 1); // title
    QCOMPARE(edited->markupString("s", {}), QStringLiteral("<b class=\"big\">s</b>"));
    undo.undo();
    QCOMPARE(attributes.rowCount(), 2);
}

QTEST_MAIN(tst_RVTagToolArrayController)
#include "tst_rvtagtoolarraycontroller.moc"
