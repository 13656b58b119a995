// Where the program's windows open, as the user sees them under a window
// manager: a panel over the window it serves, a tool window where it was
// last closed (after a restart too) or in the middle of the screen, and
// never off the screen.
#include "AccountArrayController.h"
#include "BlogController.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftController.h"
#include "DraftEditMenu.h"
#include "DraftEditor.h"
#include "FindPanelController.h"
#include "LaunchedApp.h"
#include "RVDraftWindow.h"
#include "RVTextView.h"
#include "RVURLTool.h"
#include "TestSecretService.h"
#include "TestWindowManager.h"
#include "URLToolPanel.h"
#include "UserDefaults.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace plumet::test;

namespace {

// The frame of `window` as the window manager drew it (the window's own
// area before it did).
QRect frameOf(QWidget* window)
{
    return window->windowHandle() ? window->windowHandle()->frameGeometry()
                                  : window->frameGeometry();
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_AppWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void opensInsideTheScreenAndOverItsParent_data();
    void opensInsideTheScreenAndOverItsParent();
    void toolWindowsOpenWhereTheyWereClosed_data();
    void toolWindowsOpenWhereTheyWereClosed();

private:
    Draft* openDraft();
    // Opens the window of the row; its parent (the window it serves, or
    // the one it was opened from) goes to *parent.
    QWidget* open(const QString& which, QWidget** parent);

    TestWindowManager m_manager;
    LaunchedApp m_app;
};

void tst_AppWindowPlacement::initTestCase()
{
    const QString manager = m_manager.start();
    if (!manager.isEmpty())
        QSKIP(qPrintable(manager));
    QString error;
    QVERIFY2(LaunchedApp::seed(&error), qPrintable(error));
    // Nothing kept from an earlier run: every tool window opens for the first time.
    for (const char* name : {"Preferences", "BlogSettings", "Accounts", "Activity", "ImportMedia"})
        UserDefaults::sharedInstance().remove(WindowPlacement::key(QString::fromLatin1(name)));
    QVERIFY(m_app.launch());
    // The main window low on the screen, where a window opened beside it
    // would run off the bottom.
    BlogController* main = m_app.control()->blogController();
    main->outline()->select(LaunchedApp::notes());
    const QRect screen = main->screen()->availableGeometry();
    main->resize(700, 500);
    main->move(screen.right() - 760, screen.bottom() - 560);
    QVERIFY(QTest::qWaitForWindowExposed(main));
}

void tst_AppWindowPlacement::cleanupTestCase()
{
    m_app.quit();
}

void tst_AppWindowPlacement::cleanup()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != m_app.control()->blogController() &&
            !qobject_cast<RVDraftWindow*>(window))
            window->close();
    }
    const QList<Draft*> open = DraftController::sharedInstance().listOfDrafts();
    for (Draft* draft : open)
        DraftController::sharedInstance().close(draft);
}

Draft* tst_AppWindowPlacement::openDraft()
{
    Draft* draft = DraftController::sharedInstance().openDraft(LaunchedApp::post());
    if (!draft || !QTest::qWaitForWindowActive(draft->window()))
        return nullptr;
    draft->window()->move(draft->window()->screen()->availableGeometry().topLeft() +
                          QPoint(500, 400));
    auto* source = dynamic_cast<RVTextView*>(draft->editor(Draft::SourceMode, false));
    source->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([draft] { return draft->focusedEditor() != nullptr; }, 10000))
        return nullptr;
    return draft;
}

QWidget* tst_AppWindowPlacement::open(const QString& which, QWidget** parent)
{
    BlogController* main = m_app.control()->blogController();
    const auto newWindow = [](const QList<QWidget*>& before) -> QWidget* {
        QWidget* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (window->isVisible() && !before.contains(window) &&
                        !qobject_cast<QMenu*>(window))
                        found = window;
                }
                return found != nullptr;
            },
            20000);
        return found;
    };
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            shown.append(window);
    }
    if (which == QLatin1String("Link") || which == QLatin1String("Link History") ||
        which == QLatin1String("Find") || which == QLatin1String("Import Media")) {
        Draft* draft = openDraft();
        if (!draft)
            return nullptr;
        shown.append(draft->window());
        *parent = draft->window();
        if (which == QLatin1String("Find")) {
            draft->actions().editMenu()->action(DraftEditMenu::Command::FindAndReplace)->trigger();
            return FindPanelController::sharedInstance();
        }
        if (which == QLatin1String("Import Media")) {
            draft->actions().mediaAction()->trigger();
            return newWindow(shown);
        }
        draft->actions().insertLinkAction()->trigger();
        URLToolPanel* panel = RVURLTool::sharedInstance().panel();
        if (!QTest::qWaitForWindowExposed(panel))
            return nullptr;
        if (which == QLatin1String("Link"))
            return panel;
        // The history opens from the panel once it stands over the draft.
        (void)QTest::qWaitFor(
            [&] {
                const QPoint off = frameOf(panel).center() - frameOf(*parent).center();
                return std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2;
            },
            10000);
        *parent = panel;
        panel->showHistory();
        return panel->historyWindow();
    }
    main->raise();
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main))
        return nullptr;
    *parent = main;
    const QHash<QString, const char*> actions{{QStringLiteral("Preferences"), "showPrefs"},
                                              {QStringLiteral("Blog Settings"), "showSettings"},
                                              {QStringLiteral("Accounts"), "showAccountManager"},
                                              {QStringLiteral("Activity"), "activityViewer"}};
    m_app.action(actions.value(which))->trigger();
    return newWindow(shown);
}

void tst_AppWindowPlacement::opensInsideTheScreenAndOverItsParent_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("over"); // a panel over its parent, else a tool window
    for (const char* panel : {"Link", "Link History", "Find"})
        QTest::newRow(panel) << QString::fromLatin1(panel) << true;
    for (const char* tool :
         {"Preferences", "Blog Settings", "Accounts", "Activity", "Import Media"})
        QTest::newRow(tool) << QString::fromLatin1(tool) << false;
}

void tst_AppWindowPlacement::opensInsideTheScreenAndOverItsParent()
{
    QFETCH(QString, which);
    QFETCH(bool, over);
    QWidget* parent = nullptr;
    QWidget* window = open(which, &parent);
    QVERIFY2(window, qPrintable(which));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect screen = window->screen()->availableGeometry();
    // What is wrong with the window's place; empty when nothing is.
    const auto misplaced = [&]() -> QString {
        const QRect frame = frameOf(window);
        const QRect parentFrame = frameOf(parent);
        const QString where =
            QStringLiteral("%1 at %2, the screen %3, its parent at %4")
                .arg(which, describe(frame), describe(screen), describe(parentFrame));
        if (!screen.contains(frame))
            return QStringLiteral("off the screen: ") + where;
        // A panel centred over the window it serves; a tool window never
        // closed in the middle of the screen.
        const QPoint off = frame.center() - (over ? parentFrame.center() : screen.center());
        if (std::abs(off.x()) > 2 || std::abs(off.y()) > 2)
            return QStringLiteral("not centred: ") + where;
        return {};
    };
    QTRY_VERIFY2(misplaced().isEmpty(), qPrintable(misplaced()));
    if (over)
        QCOMPARE(window->windowHandle()->transientParent(), parent->windowHandle());
}

void tst_AppWindowPlacement::toolWindowsOpenWhereTheyWereClosed_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("name"); // its preferences key
    QTest::newRow("Preferences") << "Preferences"
                                 << "Preferences";
    QTest::newRow("Accounts") << "Accounts"
                              << "Accounts";
    QTest::newRow("Activity") << "Activity"
                              << "Activity";
}

// Closed, a tool window opens where it was, after a restart too; a place no
// screen shows any more gives the middle of the screen.
void tst_AppWindowPlacement::toolWindowsOpenWhereTheyWereClosed()
{
    QFETCH(QString, which);
    QFETCH(QString, name);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const QString key = WindowPlacement::key(name);
    // Where an earlier run closed it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint place = screen.topLeft() + QPoint(37, 41);
    defaults.setValue(key, QStringLiteral("%1 %2 720 600").arg(place.x()).arg(place.y()));
    QWidget* parent = nullptr;
    QWidget* window = open(which, &parent);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(frameOf(window).topLeft(), place);
    QCOMPARE(window->size(), QSize(720, 600));
    const QRect frame = frameOf(window);
    window->close();
    QCOMPARE(defaults.string(key), QStringLiteral("%1 %2 720 600").arg(place.x()).arg(place.y()));

    // The next run opens it there again.
    m_app.quit();
    QVERIFY(m_app.launch());
    window = open(which, &parent);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(frameOf(window), frame);
    window->close();

    // Closed on a screen that is gone.
    defaults.setValue(key, QStringLiteral("5000 4000 300 200"));
    window = open(which, &parent);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto centred = [&] {
        const QPoint off = frameOf(window).center() - screen.center();
        return screen.contains(frameOf(window)) && std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2;
    };
    QTRY_VERIFY2(centred(), qPrintable(describe(frameOf(window))));
    window->close();

    // Closed larger than the screen is now: it fits the screen.
    defaults.setValue(key, QStringLiteral("100 100 2000 1500"));
    window = open(which, &parent);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY2(screen.contains(frameOf(window)) && frameOf(window).width() > 1000,
                 qPrintable(describe(frameOf(window))));
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plumet"));
    QApplication::setOrganizationName(QStringLiteral("plumet"));
    tst_AppWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appwindowplacement.moc"
