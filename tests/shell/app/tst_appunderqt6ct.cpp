// The program on a desktop set up with qt6ct, as users set it: Fusion with a
// dark colour scheme, and the Windows key scheme (Close on Ctrl+F4, no key
// for Quit). The menus keep the program's own keys, the theme's as second
// ones; the pages, the previews and the accounts read in the dark palette.
// Real keys under a window manager; with PLUMET_SCREENSHOT_DIR set, the
// windows are saved there to be looked at.
#include "AccountArrayController.h"
#include "AccountController.h"
#include "AccountsTableModel.h"
#include "AccountsWindow.h"
#include "BlogController.h"
#include "DarkPalette.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftController.h"
#include "DraftEditMenu.h"
#include "DraftEditor.h"
#include "LaunchedApp.h"
#include "PaletteColors.h"
#include "RVDiffTool.h"
#include "RVDiffWindow.h"
#include "RVDraftWindow.h"
#include "RVEntriesView.h"
#include "ScreenshotSaver.h"
#include "TestSecretService.h"
#include "TestWindowManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

using namespace plumet::test;

namespace {

// The value of `script` in the page of `view`.
QVariant evaluate(QWebEngineView* view, const QString& script)
{
    auto answer = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [answer, done](const QVariant& value) {
                                    *answer = value;
                                    *done = true;
                                });
    if (!QTest::qWaitFor([done] { return *done; }, 60000))
        return QStringLiteral("(no answer)");
    return *answer;
}

// "rgb(r, g, b)" as the page computes it.
QColor cssColor(const QString& computed)
{
    const QStringList parts =
        QString(computed).remove(QRegularExpression(QStringLiteral("[^0-9,]"))).split(u',');
    return parts.size() >= 3 ? QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt())
                             : QColor();
}

} // namespace

class tst_AppUnderQt6ct : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void menusKeepTheProgramsKeys_data();
    void menusKeepTheProgramsKeys();
    void closeAndQuitByTheirKeys();
    void pagesAndListsReadInTheDarkPalette();

private:
    Draft* openDraft(bool rich);

    TestWindowManager m_manager;
    LaunchedApp m_app;
};

void tst_AppUnderQt6ct::initTestCase()
{
    const QString manager = m_manager.start();
    if (!manager.isEmpty())
        QSKIP(qPrintable(manager));
    // The desktop as set up: qt6ct's scheme and palette are in force. Its
    // Close is Ctrl+F4 first (what a menu item of the standard key shows and
    // answers to), its Quit has no key.
    QCOMPARE(QKeySequence(QKeySequence::Close),
             QKeySequence(QStringLiteral("Ctrl+F4"), QKeySequence::PortableText));
    QVERIFY(QKeySequence::keyBindings(QKeySequence::Quit).isEmpty());
    QVERIFY2(PaletteColors::isDark(QGuiApplication::palette()),
             "qt6ct's dark palette is not in force");
    QString error;
    QVERIFY2(LaunchedApp::seed(&error), qPrintable(error));
    QVERIFY(m_app.launch());
    BlogController* window = m_app.control()->blogController();
    window->outline()->select(LaunchedApp::notes());
    QTRY_COMPARE(window->entriesView()->model()->rowCount(), 1);
}

void tst_AppUnderQt6ct::cleanupTestCase()
{
    m_app.quit();
}

void tst_AppUnderQt6ct::cleanup()
{
    const QList<Draft*> open = DraftController::sharedInstance().listOfDrafts();
    for (Draft* draft : open)
        DraftController::sharedInstance().close(draft);
    if (EntryPtr post = LaunchedApp::post())
        post->setEditMode(Draft::SourceMode);
}

Draft* tst_AppUnderQt6ct::openDraft(bool rich)
{
    LaunchedApp::post()->setEditMode(rich ? Draft::RichMode : Draft::SourceMode);
    Draft* draft = DraftController::sharedInstance().openDraft(LaunchedApp::post());
    if (!draft || !QTest::qWaitForWindowActive(draft->window()))
        return nullptr;
    const int mode = rich ? Draft::RichMode : Draft::SourceMode;
    if (!QTest::qWaitFor([draft, mode] { return draft->mode() == mode; }, 60000))
        return nullptr;
    QWidget* editor = DraftEditor::widgetOf(draft->editor(mode, false));
    editor->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([draft] { return draft->focusedEditor() != nullptr; }, 10000))
        return nullptr;
    return draft;
}

void tst_AppUnderQt6ct::menusKeepTheProgramsKeys_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("standard");
    QTest::addColumn<QString>("own"); // the program's key, first whatever the scheme

    QTest::newRow("New Draft") << "newDraft" << int(QKeySequence::New) << "Ctrl+N";
    QTest::newRow("Quit") << "quit" << int(QKeySequence::Quit) << "Ctrl+Q";
    QTest::newRow("Select All") << "selectAll" << int(QKeySequence::SelectAll) << "Ctrl+A";
    QTest::newRow("Find") << "find" << int(QKeySequence::Find) << "Ctrl+F";
    QTest::newRow("Find Next") << "findNext" << int(QKeySequence::FindNext) << "Ctrl+G";
    QTest::newRow("Preferences") << "showPrefs" << int(QKeySequence::Preferences) << "Ctrl+,";
    QTest::newRow("draft Save") << "draft Save" << int(QKeySequence::Save) << "Ctrl+S";
    QTest::newRow("draft Close") << "draft Close" << int(QKeySequence::Close) << "Ctrl+W";
    QTest::newRow("draft Undo") << "draft Undo" << int(QKeySequence::Undo) << "Ctrl+Z";
    QTest::newRow("draft Redo") << "draft Redo" << int(QKeySequence::Redo) << "Ctrl+Shift+Z";
}

void tst_AppUnderQt6ct::menusKeepTheProgramsKeys()
{
    QFETCH(QString, item);
    QFETCH(int, standard);
    QFETCH(QString, own);
    QAction* action = nullptr;
    if (item.startsWith(QLatin1String("draft "))) {
        Draft* draft = openDraft(false);
        QVERIFY(draft);
        const QString text = item.mid(6);
        for (QAction* candidate : draft->window()->findChildren<QAction*>()) {
            if (candidate->text() == text && !candidate->shortcuts().isEmpty())
                action = candidate;
        }
    } else {
        action = m_app.action(qPrintable(item));
    }
    QVERIFY2(action, qPrintable(item));
    const QList<QKeySequence> shortcuts = action->shortcuts();
    QVERIFY(!shortcuts.isEmpty());
    QCOMPARE(shortcuts.first(), QKeySequence(own, QKeySequence::PortableText));
    // The scheme's own keys follow.
    for (const QKeySequence& theirs :
         QKeySequence::keyBindings(QKeySequence::StandardKey(standard)))
        QVERIFY2(shortcuts.contains(theirs), qPrintable(theirs.toString()));
}

// Ctrl+W closes a draft and Ctrl+Q quits, with the desktop's scheme in force.
void tst_AppUnderQt6ct::closeAndQuitByTheirKeys()
{
    Draft* draft = openDraft(false);
    QVERIFY(draft);
    QPointer<RVDraftWindow> window = draft->window();
    QVERIFY(pressKeys(QStringLiteral("ctrl+w")));
    QTRY_VERIFY(!window || !window->isVisible());
    QTRY_VERIFY(DraftController::sharedInstance().listOfDrafts().isEmpty());

    BlogController* main = m_app.control()->blogController();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    const int quits = m_app.quits();
    QVERIFY(pressKeys(QStringLiteral("ctrl+q")));
    QTRY_COMPARE(m_app.quits(), quits + 1);
}

// The rich editor's page and the preview take the palette's colours where
// the blog sets none; the accounts' rows are drawn in the list's.
void tst_AppUnderQt6ct::pagesAndListsReadInTheDarkPalette()
{
    const QPalette palette = QGuiApplication::palette();
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);

    Draft* draft = openDraft(true);
    QVERIFY(draft);
    auto* rich = dynamic_cast<QWebEngineView*>(draft->editor(Draft::RichMode, false));
    QVERIFY(rich);
    QTRY_COMPARE(cssColor(evaluate(rich, QStringLiteral("getComputedStyle(document."
                                                        "documentElement).backgroundColor"))
                              .toString()),
                 base);
    QCOMPARE(
        cssColor(
            evaluate(rich, QStringLiteral("getComputedStyle(document.body).color")).toString()),
        text);
    draft->window()->resize(820, 600);
    saveScreenGrab(draft->window(), QStringLiteral("dark-draft"));
    DraftController::sharedInstance().close(draft);

    // The main window's preview of the post.
    BlogController* main = m_app.control()->blogController();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    main->entriesView()->selectRow(0);
    QWebEngineView* preview = nullptr;
    QTRY_VERIFY((preview = main->findChild<QWebEngineView*>(QStringLiteral("plumet_preview"))) &&
                preview->isVisible());
    QTRY_VERIFY(evaluate(preview, QStringLiteral("document.body && document.body.innerText"))
                    .toString()
                    .contains(QLatin1String("river")));
    const QColor ground = cssColor(
        evaluate(preview, QStringLiteral("getComputedStyle(document.body).backgroundColor"))
            .toString());
    // The preview's own colours follow the reader's dark choice.
    QVERIFY2(ground.isValid() && ground.lightnessF() < 0.3, qPrintable(ground.name()));
    saveScreenGrab(main, QStringLiteral("dark-main-preview"));

    // The accounts: an account without a label of the user's is drawn in the
    // list's own colours.
    m_app.action("showAccountManager")->trigger();
    AccountsWindow* accounts = AccountController::sharedInstance().window();
    QVERIFY(accounts);
    QVERIFY(QTest::qWaitForWindowExposed(accounts));
    QAbstractItemModel* rows = accounts->tableView()->model();
    QVERIFY(rows->rowCount() > 0);
    QVERIFY(!rows->data(rows->index(0, 0), Qt::BackgroundRole).isValid());
    QVERIFY(!rows->data(rows->index(0, 0), Qt::ForegroundRole).isValid());
    PLUMET_VERIFY_READABLE(accounts);
    saveScreenGrab(accounts, QStringLiteral("dark-accounts"));
    accounts->close();

    // The comparison of a post whose server copy differs.
    const EntryPtr post = LaunchedApp::post();
    post->setDiffs(QVariantMap{{QStringLiteral("title"), QStringLiteral("By the stream")}});
    RVDiffTool::sharedInstance().addEntry(post);
    RVDiffWindow* comparison = nullptr;
    const auto shownComparison = [&comparison] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<RVDiffWindow*>(window); shown && shown->isVisible())
                comparison = shown;
        }
        return comparison != nullptr;
    };
    QTRY_VERIFY(shownComparison());
    QWebEngineView* page = nullptr;
    QTRY_VERIFY((page = comparison->findChild<QWebEngineView*>()) && page->isVisible());
    QTRY_VERIFY(evaluate(page, QStringLiteral("document.body && document.body.innerText"))
                    .toString()
                    .contains(QLatin1String("stream")));
    saveScreenGrab(comparison, QStringLiteral("dark-comparison"));
    QCOMPARE(cssColor(evaluate(page, QStringLiteral("getComputedStyle(document."
                                                    "documentElement).backgroundColor"))
                          .toString()),
             base);
    RVDiffTool::sharedInstance().removeEntry(post.get());
    post->resetDiffs();
    comparison->close();
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    // The desktop's qt6ct settings, written before the program reads them.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/qt6ct");
    QDir().mkpath(folder);
    QFile settings(folder + QStringLiteral("/qt6ct.conf"));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write("[Appearance]\n"
                       "style=Fusion\n"
                       "custom_palette=true\n"
                       "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                       "[Interface]\n"
                       "keyboard_scheme=0\n");
    settings.close();
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plumet"));
    QApplication::setOrganizationName(QStringLiteral("plumet"));
    tst_AppUnderQt6ct test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appunderqt6ct.moc"
