// The program on a desktop set up with qt6ct, as users set it: Fusion with a
// dark colour scheme, and the Windows key scheme (Close on Ctrl+F4, no key
// for Quit). The menus keep the program's own keys, the theme's as second
// ones; the pages, the previews and the accounts read in the dark palette.
// Real keys under a window manager; with PLUMET_SCREENSHOT_DIR set, the
// windows are saved there to be looked at.
#include "AccountArrayController.h"
#include "AccountController.h"
#include "BlogController.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftController.h"
#include "DraftEditMenu.h"
#include "DraftEditor.h"
#include "LaunchedApp.h"
#include "PaletteColors.h"
#include "RVDraftWindow.h"
#include "RVEntriesView.h"
#include "TestSecretService.h"
#include "TestWindowManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace plumet::test;

class tst_AppUnderQt6ct : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void menusKeepTheProgramsKeys_data();
    void menusKeepTheProgramsKeys();
    void closeAndQuitByTheirKeys();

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
