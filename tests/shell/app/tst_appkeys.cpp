// The program from the keyboard, as a user drives it: menus opened with Alt
// and a letter show the state of the editor they act on and act on it, Find
// in the main window goes to the entries' search, and the find panel keeps
// the keys through its searches. Real key events through the X server
// (xdotool), under a window manager.
#include "AccountArrayController.h"
#include "AccountController.h"
#include "BlogController.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftController.h"
#include "DraftEditMenu.h"
#include "DraftEditor.h"
#include "DraftFormatMenu.h"
#include "EntriesPane.h"
#include "FindPanelController.h"
#include "LaunchedApp.h"
#include "RVDraftWindow.h"
#include "RVEntriesView.h"
#include "RVTag.h"
#include "RVTagTool.h"
#include "RVTextView.h"
#include "TestSecretService.h"
#include "TestWindowManager.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace plumet::test;

namespace {

QMenu* openPopup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Waits for the popup menu to show; null when none came.
QMenu* waitForPopup()
{
    if (!QTest::qWaitFor([] { return openPopup() && openPopup()->isVisible(); }, 10000))
        return nullptr;
    return openPopup();
}

} // namespace

class tst_AppKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void menusActOnTheEditorThatHadTheFocus_data();
    void menusActOnTheEditorThatHadTheFocus();
    void findInTheMainWindowSearchesTheEntries();

private:
    Draft* openDraft(bool rich = false);
    RVTextView* sourceOf(Draft* draft) const;

    TestWindowManager m_manager;
    LaunchedApp m_app;
};

void tst_AppKeys::initTestCase()
{
    const QString manager = m_manager.start();
    if (!manager.isEmpty())
        QSKIP(qPrintable(manager));
    QString error;
    QVERIFY2(LaunchedApp::seed(&error), qPrintable(error));
    RVTagPtr tag = RVTag::create();
    tag->setTitle(QStringLiteral("Emphasis"));
    tag->setOpenTag(QStringLiteral("em"));
    tag->setCloseTag(true);
    tag->setContents(QStringLiteral("%*"));
    RVTagTool::sharedInstance().setCustomTags({tag});
    QVERIFY(m_app.launch());
    BlogController* window = m_app.control()->blogController();
    window->outline()->select(LaunchedApp::notes());
    QTRY_COMPARE(window->entriesView()->model()->rowCount(), 1);
}

void tst_AppKeys::cleanupTestCase()
{
    m_app.quit();
}

void tst_AppKeys::cleanup()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    const QList<Draft*> open = DraftController::sharedInstance().listOfDrafts();
    for (Draft* draft : open)
        DraftController::sharedInstance().close(draft);
    if (FindPanelController* panel = FindPanelController::sharedInstance())
        panel->hide();
    if (EntryPtr post = LaunchedApp::post()) {
        post->setBody(QStringLiteral("<p>Walking by the river at dawn.</p>"));
        post->setEditMode(Draft::SourceMode);
    }
}

Draft* tst_AppKeys::openDraft(bool rich)
{
    Draft* draft = DraftController::sharedInstance().openDraft(LaunchedApp::post());
    if (!draft || !QTest::qWaitForWindowActive(draft->window()))
        return nullptr;
    QWidget* editor = rich ? DraftEditor::widgetOf(draft->editor(Draft::RichMode, false))
                           : static_cast<QWidget*>(sourceOf(draft));
    if (!editor)
        return nullptr;
    if (rich && !QTest::qWaitFor([draft] { return draft->mode() == Draft::RichMode; }, 60000))
        return nullptr;
    editor->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([draft] { return draft->focusedEditor() != nullptr; }, 10000))
        return nullptr;
    return draft;
}

RVTextView* tst_AppKeys::sourceOf(Draft* draft) const
{
    return dynamic_cast<RVTextView*>(draft->editor(Draft::SourceMode, false));
}

// A menu opened with Alt and its letter, an item in it chosen with the keys:
// the item is on for the editor that had the focus, and acts on it.
void tst_AppKeys::menusActOnTheEditorThatHadTheFocus_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("menuKeys");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("after"); // the post's text after, or the widget with the focus

    QTest::newRow("draft, Alt+E, Undo of the typing") << "draft"
                                                      << "alt+e"
                                                      << "Undo"
                                                      << "<p>Walking by the river at dawn.</p>";
    QTest::newRow("draft, Alt+E, Select All") << "draft"
                                              << "alt+e"
                                              << "Select All"
                                              << "selected: <p>Walking by the river at dawn.</p>";
    QTest::newRow("draft, Alt+O, Bold") << "draft"
                                        << "alt+o"
                                        << "Bold"
                                        << "<p><strong>Walking</strong> by the river at dawn.</p>";
    QTest::newRow("draft, Alt+C, a custom tag") << "draft"
                                                << "alt+c"
                                                << "Emphasis"
                                                << "<p><em>Walking</em> by the river at dawn.</p>";
    QTest::newRow("main window, Alt+E, Find") << "main"
                                              << "alt+e"
                                              << "Find…"
                                              << "searchField";
}

void tst_AppKeys::menusActOnTheEditorThatHadTheFocus()
{
    QFETCH(QString, window);
    QFETCH(QString, menuKeys);
    QFETCH(QString, item);
    QFETCH(QString, after);

    RVTextView* source = nullptr;
    if (window == QLatin1String("draft")) {
        Draft* draft = openDraft();
        QVERIFY(draft);
        source = sourceOf(draft);
        QVERIFY(source->hasFocus());
        if (item == QLatin1String("Undo")) {
            QTest::keyClick(source, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(typeText(QStringLiteral(" typed")));
            QTRY_VERIFY(source->string().contains(QLatin1String(" typed")));
        } else if (item != QLatin1String("Select All")) {
            // The first word selected.
            QTextCursor cursor(source->document());
            cursor.setPosition(3);
            cursor.setPosition(10, QTextCursor::KeepAnchor);
            source->setTextCursor(cursor);
        }
    } else {
        BlogController* main = m_app.control()->blogController();
        main->raise();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        main->entriesView()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(main->entriesView()->hasFocus());
    }

    QVERIFY(pressKeys(menuKeys));
    QMenu* menu = waitForPopup();
    QVERIFY2(menu, "no menu opened");
    QAction* chosen = nullptr;
    for (QAction* candidate : menu->actions()) {
        if (candidate->text() == item || candidate->text().startsWith(item + QLatin1Char(' ')))
            chosen = candidate;
        if (!chosen && candidate->menu()) {
            for (QAction* inner : candidate->menu()->actions()) {
                if (inner->text() == item)
                    chosen = candidate; // its submenu holds it
            }
        }
    }
    QVERIFY2(chosen, qPrintable(item));
    QVERIFY2(chosen->isEnabled(), qPrintable(item + QStringLiteral(" is off")));
    if (chosen->menu()) {
        // The submenu opens as its item becomes the active one.
        menu->setActiveAction(chosen);
        QTRY_VERIFY(chosen->menu()->isVisible());
        menu = chosen->menu();
        for (QAction* inner : menu->actions()) {
            if (inner->text() == item)
                chosen = inner;
        }
        QVERIFY(chosen->isEnabled());
    }
    menu->setActiveAction(chosen);
    QVERIFY(pressKeys(QStringLiteral("Return")));
    QTRY_VERIFY(!QApplication::activePopupWidget());

    if (source) {
        if (after.startsWith(QLatin1String("selected: "))) {
            QTRY_COMPARE(source->textCursor().selectedText(), after.mid(10));
        } else {
            QTRY_COMPARE(source->string(), after);
        }
        QVERIFY(source->hasFocus());
    } else {
        QLineEdit* search = m_app.control()->blogController()->entriesPane()->searchField();
        QTRY_VERIFY(search->hasFocus());
    }
}

// Ctrl+F in the main window: the search field, its text selected to be typed
// over; Escape clears it and goes back to the list.
void tst_AppKeys::findInTheMainWindowSearchesTheEntries()
{
    BlogController* main = m_app.control()->blogController();
    main->raise();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    RVEntriesView* list = main->entriesView();
    QLineEdit* search = main->entriesPane()->searchField();
    search->setText(QStringLiteral("old words"));
    list->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(list->hasFocus());

    QVERIFY(pressKeys(QStringLiteral("ctrl+f")));
    QTRY_VERIFY(search->hasFocus());
    QCOMPARE(search->selectedText(), QStringLiteral("old words"));
    QVERIFY(typeText(QStringLiteral("zzz")));
    QTRY_COMPARE(search->text(), QStringLiteral("zzz"));
    QTRY_COMPARE(list->model()->rowCount(), 0);

    QVERIFY(pressKeys(QStringLiteral("Escape")));
    QTRY_COMPARE(search->text(), QString());
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->model()->rowCount(), 1);
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plumet"));
    QApplication::setOrganizationName(QStringLiteral("plumet"));
    tst_AppKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appkeys.moc"
