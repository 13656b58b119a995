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
#include "RVURLTool.h"
#include "TestSecretService.h"
#include "TestWindowManager.h"
#include "URLToolPanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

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

QLineEdit* panelField(const char* name)
{
    FindPanelController* panel = FindPanelController::sharedInstance();
    return panel ? panel->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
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
    void findPanelKeepsTheKeys_data();
    void findPanelKeepsTheKeys();
    void linkPanelInsertsOnTheFirstClick();
    void newDraftFromAnEmptyClipboardSaysWhy();

private:
    Draft* openDraft(bool rich = false);
    // The post as the draft's editor holds it now.
    QString committedText(Draft* draft) const;
    QString selectedText(Draft* draft) const;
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

QString tst_AppKeys::committedText(Draft* draft) const
{
    bool done = false;
    draft->commitThen(QStringLiteral("test"), [&done] { done = true; });
    if (!QTest::qWaitFor([&done] { return done; }, 60000))
        return QStringLiteral("(no commit)");
    return draft->entry()->body();
}

QString tst_AppKeys::selectedText(Draft* draft) const
{
    if (draft->mode() == Draft::SourceMode)
        return sourceOf(draft)->textCursor().selectedText();
    auto* page = dynamic_cast<QWebEngineView*>(draft->editor(Draft::RichMode, false));
    if (!page)
        return {};
    auto answer = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    page->page()->runJavaScript(QStringLiteral("getSelection().toString()"),
                                QWebEngineScript::ApplicationWorld,
                                [answer, done](const QVariant& value) {
                                    *answer = value;
                                    *done = true;
                                });
    if (!QTest::qWaitFor([done] { return *done; }, 60000))
        return QStringLiteral("(no answer)");
    return answer->toString();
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

// Find Next from the panel shows the match in the post and leaves the keys
// in the panel: what is typed next is the replacement, not the post's text.
// Replace All with nothing asks first. In the HTML view and in the rich
// editor, whose page would take the keys for the match it selects.
void tst_AppKeys::findPanelKeepsTheKeys_data()
{
    QTest::addColumn<bool>("rich");
    QTest::newRow("HTML view") << false;
    QTest::newRow("rich editor") << true;
}

void tst_AppKeys::findPanelKeepsTheKeys()
{
    QFETCH(bool, rich);
    LaunchedApp::post()->setEditMode(rich ? Draft::RichMode : Draft::SourceMode);
    Draft* draft = openDraft(rich);
    QVERIFY(draft);
    const QString before = committedText(draft);
    QCOMPARE(before, QStringLiteral("<p>Walking by the river at dawn.</p>"));

    QVERIFY(pressKeys(QStringLiteral("ctrl+f")));
    FindPanelController* panel = FindPanelController::sharedInstance();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isActiveWindow());
    QLineEdit* find = panelField("findField");
    QLineEdit* replace = panelField("replaceField");
    QTRY_VERIFY(find->hasFocus());
    QVERIFY(typeText(QStringLiteral("river")));
    QSignalSpy found(panel, &FindPanelController::searchFinished);
    QVERIFY(pressKeys(QStringLiteral("Return")));
    QTRY_COMPARE(found.size(), 1);
    QVERIFY(found.first().first().toBool());
    QTRY_COMPARE(selectedText(draft), QStringLiteral("river"));
    QTRY_VERIFY(panel->isActiveWindow());
    QVERIFY(find->hasFocus());

    QVERIFY(pressKeys(QStringLiteral("Tab")));
    QTRY_VERIFY(replace->hasFocus());
    QVERIFY(typeText(QStringLiteral("stream")));
    QTRY_COMPARE(replace->text(), QStringLiteral("stream"));
    QCOMPARE(panel->replaceString(), QStringLiteral("stream"));
    QCOMPARE(committedText(draft), before);

    // Next again, by its button: the keys stay in the panel still.
    QPushButton* next = nullptr;
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Next"))
            next = button;
    }
    QVERIFY(next);
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE(found.size(), 2);
    QTRY_COMPARE(selectedText(draft), QStringLiteral("river"));
    QTRY_VERIFY(panel->isActiveWindow());

    // Nothing to replace with: the panel asks, and Cancel leaves the post.
    replace->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(replace->hasFocus());
    replace->selectAll();
    QVERIFY(pressKeys(QStringLiteral("BackSpace")));
    QTRY_COMPARE(panel->replaceString(), QString());
    QSignalSpy asked(panel, &FindPanelController::replaceAllAsked);
    panel->replaceAll();
    QTRY_COMPARE(asked.size(), 1);
    QPointer<QMessageBox> question = panel->findChild<QMessageBox*>();
    QVERIFY(question);
    QCOMPARE(question->text(), QStringLiteral("Replace 1 match with nothing?"));
    QVERIFY(QTest::qWaitForWindowExposed(question));
    QVERIFY(pressKeys(QStringLiteral("Escape")));
    QTRY_VERIFY(!question || !question->isVisible());
    QCOMPARE(committedText(draft), before);

    // Said yes to, every match goes.
    QSignalSpy finished(panel, &FindPanelController::replaceAllFinished);
    panel->replaceAll();
    QTRY_COMPARE(asked.size(), 2);
    question = panel->findChild<QMessageBox*>();
    QVERIFY(question);
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == QLatin1String("Replace All"))
            button->click();
    }
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);
    // The two spaces left around the match stay in the HTML view; the rich
    // editor writes them as one.
    QCOMPARE(committedText(draft).replace(QChar(0xa0), u' ').simplified(),
             QStringLiteral("<p>Walking by the at dawn.</p>"));
}

// The link panel as the user meets it: an address typed (the history offers
// one like it), then one click on Insert puts the link in.
void tst_AppKeys::linkPanelInsertsOnTheFirstClick()
{
    RVURLTool& tool = RVURLTool::sharedInstance();
    tool.findOrAdd(QStringLiteral("https://example.org/walks/river"), false);
    Draft* draft = openDraft();
    QVERIFY(draft);
    RVTextView* source = sourceOf(draft);
    QTextCursor cursor(source->document());
    cursor.setPosition(3);
    cursor.setPosition(10, QTextCursor::KeepAnchor); // "Walking"
    source->setTextCursor(cursor);
    draft->actions().insertLinkAction()->trigger();
    URLToolPanel* panel = tool.panel();
    QTRY_VERIFY(panel->isActiveWindow());
    QTRY_VERIFY(panel->urlField()->hasFocus());
    QVERIFY(typeText(QStringLiteral("https://example.org/walks")));
    QTRY_COMPARE(panel->urlField()->text(), QStringLiteral("https://example.org/walks"));
    QPushButton* insert = nullptr;
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Insert"))
            insert = button;
    }
    QVERIFY(insert);
    const QPoint middle = insert->mapToGlobal(insert->rect().center());
    QProcess click;
    click.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(middle.x()),
                 QString::number(middle.y()), QStringLiteral("click"), QStringLiteral("1")});
    // The history's address is offered as the user types.
    QVERIFY(panel->completer()->popup()->isVisible());
    QVERIFY(click.waitForFinished(20000) && click.exitCode() == 0);
    QTRY_VERIFY(!panel->isVisible());
    QCOMPARE(source->string(),
             QStringLiteral("<p><a href=\"https://example.org/walks\">Walking</a> by the river at "
                            "dawn.</p>"));
}

// Nothing on the clipboard to make a post of: said, never a command that
// silently does nothing.
void tst_AppKeys::newDraftFromAnEmptyClipboardSaysWhy()
{
    QGuiApplication::clipboard()->clear();
    BlogController* main = m_app.control()->blogController();
    QAction* fromClipboard = m_app.action("newDraftFromClipboard");
    QVERIFY(fromClipboard->isEnabled());
    fromClipboard->trigger();
    auto* alert = main->findChild<QMessageBox*>(QStringLiteral("emptyClipboardAlert"));
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->text(), QStringLiteral("The clipboard holds no text."));
    QVERIFY(DraftController::sharedInstance().listOfDrafts().isEmpty());
    alert->close();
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
