#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "RVDraftWindow.h"
#include "RVEdgePopUp.h"
#include "RVTagButtonView.h"
#include "RVTagTool.h"

#include <QMenu>
#include <QProcess>
#include <QTimer>

using namespace plumet::test;

namespace {

constexpr int TagCount = 40;

// Runs xdotool against the test's own X server; true when it ran well.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool clickAt(const QPoint& global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool key(const QString& keys)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// Tag n (from 1) wraps in <tn>; Tag 2, 7, 12, … have no icon, so no cell.
QList<RVTagPtr> manyTags()
{
    QList<RVTagPtr> tags;
    for (int n = 1; n <= TagCount; ++n) {
        RVTagPtr made = RVTag::create();
        made->setTitle(QStringLiteral("Tag %1").arg(n));
        made->setOpenTag(QStringLiteral("t%1").arg(n));
        made->setIcon(n % 5 == 2 ? QString() : QString(QChar(u'A' + (n % 26))));
        tags.append(made);
    }
    return tags;
}

QStringList titles(const QList<RVTagPtr>& tags)
{
    QStringList result;
    for (const RVTagPtr& tag : tags)
        result.append(tag->title());
    return result;
}

} // namespace

// The tag bar of a draft window with more tags than fit, driven as the user
// drives it: real pointer and key events through an X server of its own.
// Every tag past the bar's edge is reachable from the overflow menu and goes
// to the source view the user was typing in, one undo step; a cell dragged
// along the bar moves its tag alone, as the file read back shows.
class tst_DraftTagBarOnX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyOverflowItemAppliesItsTag();
    void aDraggedCellMovesOnlyItsTag();

private:
    std::unique_ptr<DraftWorld> m_world;
    Draft* m_draft = nullptr;
    RVTextView* m_source = nullptr;
    RVTagButtonView* m_bar = nullptr;
};

void tst_DraftTagBarOnX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    QVERIFY2(xdotool({QStringLiteral("version")}), "xdotool is missing");
    UserDefaults::sharedInstance().remove(QStringLiteral("shouldAutoSave"));
    RVTagTool::sharedInstance().setCustomTags(manyTags());
    m_world = std::make_unique<DraftWorld>();
    DraftWorld::useFakeRichEditors();
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry =
        DraftWorld::addEntry(blog, QStringLiteral("A walk"), QStringLiteral("word"));
    m_draft = DraftController::sharedInstance().openDraft(entry);
    QVERIFY(m_draft);
    // A narrow window: most of the tags are past the bar's edge.
    m_draft->window()->resize(440, 420);
    m_draft->window()->move(40, 40);
    m_draft->window()->show();
    m_draft->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_draft->window()));
    m_source = sourceView(m_draft);
    QVERIFY(m_source && m_source->isVisible());
    m_bar = m_draft->layout().tagBar();
    QVERIFY(m_bar);
    QCOMPARE(m_bar->numberOfButtons(), TagCount - TagCount / 5);
    QVERIFY(m_bar->overflowButton()->isVisible());
}

void tst_DraftTagBarOnX11::cleanupTestCase()
{
    m_world.reset();
    RVTagTool::sharedInstance().setCustomTags({});
}

void tst_DraftTagBarOnX11::everyOverflowItemAppliesItsTag()
{
    // The user clicks into the post and selects its word.
    QVERIFY(clickAt(m_source->mapToGlobal(m_source->rect().center())));
    QTRY_VERIFY(m_source->hasFocus());
    QTRY_VERIFY(m_bar->buttonsEnabled());

    QList<RVTagButtonCell> overflowing;
    for (const RVTagButtonCell& cell : m_bar->cells()) {
        if (cell.inOverflow)
            overflowing.append(cell);
    }
    QVERIFY2(overflowing.size() > 10, qPrintable(QString::number(overflowing.size())));
    RVEdgePopUp* button = m_bar->overflowButton();
    QMenu* menu = button->popMenu();
    for (const RVTagButtonCell& cell : std::as_const(overflowing)) {
        const QString title = cell.tag->title();
        const QString element = cell.tag->openTag();
        QVERIFY(key(QStringLiteral("ctrl+a")));
        QTRY_COMPARE(m_source->textCursor().selectedText(), QStringLiteral("word"));

        // The menu runs its own loop: the item is clicked from there, as
        // soon as the menu shows, by a pointer of its own.
        bool shown = false;
        bool focusStayed = false;
        bool enabled = false;
        QProcess itemClick;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            if (!menu->isVisible() || shown)
                return;
            shown = true;
            // The »» button opened the menu and left the focus where it was.
            focusStayed = m_source->hasFocus();
            QAction* item = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == title)
                    item = action;
            }
            enabled = item && item->isEnabled();
            if (!enabled) {
                menu->close();
                return;
            }
            const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
            itemClick.start(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(at.x()),
                             QString::number(at.y()), QStringLiteral("click"),
                             QStringLiteral("1")});
        });
        look.start();
        const QPoint at = button->mapToGlobal(button->rect().center());
        QProcess buttonClick;
        buttonClick.start(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(at.x()),
                           QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(shown && !menu->isVisible());
        look.stop();
        QVERIFY2(focusStayed, qPrintable(title));
        QVERIFY2(enabled, qPrintable(title + QStringLiteral(" is disabled in the menu")));
        const QString wrapped = QStringLiteral("<%1>word</%1>").arg(element);
        QTRY_COMPARE(m_source->toPlainText(), wrapped);
        QVERIFY(m_source->hasFocus());
        QTRY_VERIFY(itemClick.state() == QProcess::NotRunning);
        // One step back undoes it whole.
        QVERIFY(key(QStringLiteral("ctrl+z")));
        QTRY_COMPARE(m_source->toPlainText(), QStringLiteral("word"));
    }
    saveScreenGrab(m_draft->window(), QStringLiteral("draft-tag-bar-narrow"));
}

void tst_DraftTagBarOnX11::aDraggedCellMovesOnlyItsTag()
{
    RVTagTool& store = RVTagTool::sharedInstance();
    store.setSaveDelay(0);
    const QStringList before = titles(store.customTags());
    // Tag 4 (the third cell: Tag 2 has none) dragged before the first cell.
    int from = -1;
    for (int i = 0; i < m_bar->numberOfButtons(); ++i) {
        if (m_bar->cells().at(i).tag->title() == QLatin1String("Tag 4"))
            from = i;
    }
    QCOMPARE(from, 2);
    // Wide enough for it to show on the bar.
    m_draft->window()->resize(720, 420);
    QTRY_VERIFY(!m_bar->cells().at(from).inOverflow);
    const QPoint start = m_bar->mapToGlobal(m_bar->cells().at(from).frame.center());
    const QPoint end = m_bar->mapToGlobal(QPoint(3, m_bar->height() / 2));
    // The drag runs its own loop: the pointer's way is played at once, in
    // steps, while the test waits for its end.
    QStringList way{QStringLiteral("mousemove"), QString::number(start.x()),
                    QString::number(start.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step) {
        const int x = start.x() + (end.x() - start.x()) * step / 8;
        way << QStringLiteral("sleep") << QStringLiteral("0.15") << QStringLiteral("mousemove")
            << QString::number(x) << QString::number(end.y());
    }
    way << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
        << QStringLiteral("1");
    QProcess pointer;
    pointer.start(QStringLiteral("xdotool"), way);
    QTRY_VERIFY_WITH_TIMEOUT(pointer.state() == QProcess::NotRunning, 30000);
    QCOMPARE(pointer.exitCode(), 0);

    QStringList expected = before;
    expected.move(expected.indexOf(QStringLiteral("Tag 4")), 0);
    QTRY_COMPARE(titles(store.customTags()), expected);
    QCOMPARE(m_bar->cells().first().tag->title(), QStringLiteral("Tag 4"));
    // The file read back, as the next start reads it.
    QTRY_VERIFY(!store.hasUnsavedChanges());
    QCOMPARE(titles(RVTagTool(RVTagTool::defaultPath()).customTags()), expected);
}

QTEST_MAIN(tst_DraftTagBarOnX11)
#include "tst_drafttagbaronx11.moc"
