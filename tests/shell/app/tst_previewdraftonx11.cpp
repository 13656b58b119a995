#include "Account.h"
#include "AccountController.h"
#include "AccountList.h"
#include "AppControl.h"
#include "Blog.h"
#include "BlogController.h"
#include "Draft.h"
#include "DraftController.h"
#include "DraftEditor.h"
#include "Entry.h"
#include "EntryPreviewWindow.h"
#include "NotesAccount.h"
#include "RVDraftWindow.h"
#include "RVTextView.h"
#include "ScreenshotSaver.h"
#include "TestSecretService.h"
#include "UserDefaults.h"
#include "WebContentView.h"
#include "XKeys.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>

using namespace plumet::test;

namespace {

constexpr int PageTimeout = 60000;

// Sends `keys` to the window as the user types them, the window in front.
bool keysTo(QWidget* window, const QString& keys)
{
    return bringToFront(*window) && pressKeys(*window, keys);
}

// The text the preview window's page shows; empty until it has a page.
QString shownText(EntryPreviewWindow* preview)
{
    auto* view = dynamic_cast<WebContentView*>(preview->webView());
    if (!view || !view->contentPage()->isReady())
        return {};
    QString text;
    bool answered = false;
    view->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
                                    text = value.toString();
                                    answered = true;
                                });
    QTest::qWaitFor([&] { return answered; }, PageTimeout);
    return text;
}

} // namespace

// Preview Draft as the user reaches it on a real X display: its keys in the
// main window with a draft open, and in the draft window itself, open the
// preview with the draft's text; what is typed then shows in it after the
// pause.
class tst_PreviewDraftOnX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fromTheMainWindowAndFromTheDraft_data();
    void fromTheMainWindowAndFromTheDraft();

private:
    QString m_entryID;
};

void tst_PreviewDraftOnX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    QVERIFY2(runXTool(QStringLiteral("xdotool"), {QStringLiteral("version")}),
             "xdotool is missing");
    AppControl::initialize();
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(QStringLiteral("draft_option"), 1); // no new draft at start
    defaults.setValue(QStringLiteral("remember_open_drafts"), false);
    defaults.setValue(QStringLiteral("refresh_option"), false);

    AccountList accounts;
    const std::shared_ptr<Blog> blog = addNotesAccount(accounts);
    const EntryPtr entry = Entry::create();
    entry->setTitle(QStringLiteral("By the river"));
    entry->setBody(QStringLiteral("<p>Herons on the weir.</p>"));
    entry->setEditMode(Draft::SourceMode);
    blog->addEntry(entry);
    QString error;
    QVERIFY2(blog->save(*entry, &error), qPrintable(error));
    QVERIFY2(accounts.saveAccounts(AccountList::defaultPath(), &error), qPrintable(error));
    m_entryID = entry->uniqueID();
}

void tst_PreviewDraftOnX11::fromTheMainWindowAndFromTheDraft_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("HTML source") << int(Draft::SourceMode);
    // The rich editor hands its text over later, from its page.
    QTest::newRow("rich") << int(Draft::RichMode);
}

void tst_PreviewDraftOnX11::fromTheMainWindowAndFromTheDraft()
{
    QFETCH(int, mode);
    int quits = 0;
    auto control = std::make_unique<AppControl>();
    control->setQuitFunction([&quits] { ++quits; });
    QSignalSpy finished(control.get(), &AppControl::launchFinished);
    control->applicationDidFinishLaunching();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    BlogController* window = control->blogController();
    QVERIFY(window);
    EntryPreviewWindow* preview = window->previewWindow();
    QVERIFY(!preview->isVisible());

    const QList<AccountPtr> accounts = AccountController::sharedInstance().accounts();
    QVERIFY(!accounts.isEmpty() && !accounts.first()->blogs().isEmpty());
    Blog* blog = accounts.first()->blogs().first().get();
    const EntryPtr entry = blog->entryWithID(m_entryID);
    QVERIFY(entry);
    entry->setEditMode(mode);
    DraftController& drafts = DraftController::sharedInstance();
    Draft* draft = drafts.openDraft(entry);
    QVERIFY(draft);
    QVERIFY(QTest::qWaitForWindowExposed(draft->window()));
    QCOMPARE(draft->mode(), mode);
    QWidget* editor = DraftEditor::widgetOf(draft->editor(mode, false));
    QVERIFY(editor);

    // From the main window, its Blog menu's keys.
    QVERIFY(keysTo(window, QStringLiteral("ctrl+alt+p")));
    QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), PageTimeout);
    QCOMPARE(preview->previewedEntry(), entry.get());
    QTRY_VERIFY_WITH_TIMEOUT(shownText(preview).contains(QStringLiteral("Herons on the weir.")),
                             PageTimeout);

    // From the draft itself, its Draft menu's keys.
    preview->hide();
    QVERIFY(keysTo(draft->window(), QStringLiteral("ctrl+alt+p")));
    QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), PageTimeout);
    QCOMPARE(preview->previewedEntry(), entry.get());

    // Typing in the draft shows in the preview once the typing pauses.
    // The preview came to the front; the user goes back to the draft.
    QVERIFY(bringToFront(*draft->window()) && pointAt(*draft->window()));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget()));
    if (auto* source = dynamic_cast<RVTextView*>(editor))
        source->moveCursor(QTextCursor::End);
    const int renders = preview->renderCount();
    QVERIFY(runXTool(QStringLiteral("xdotool"),
                     {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                      QStringLiteral("<p>Otters too.</p>")}));
    QTRY_VERIFY_WITH_TIMEOUT(shownText(preview).contains(QStringLiteral("Otters too.")),
                             PageTimeout);
    QVERIFY(preview->renderCount() > renders);
    QVERIFY(shownText(preview).contains(QStringLiteral("Herons on the weir.")));
    const QString name =
        mode == Draft::RichMode ? QStringLiteral("rich") : QStringLiteral("source");
    saveScreenGrab(preview, QStringLiteral("preview-draft-") + name);
    // The Draft menu, with the command beside Publish.
    for (QAction* item : draft->window()->menuBar()->actions()) {
        if (item->menu() && item->text() == QLatin1String("&Draft")) {
            const QPoint at = draft->window()->menuBar()->mapToGlobal(
                draft->window()->menuBar()->actionGeometry(item).bottomLeft());
            item->menu()->popup(at);
            QVERIFY(QTest::qWaitForWindowExposed(item->menu()));
            saveScreenArea(item->menu()->geometry().united(draft->window()->frameGeometry()),
                           QStringLiteral("draft-menu-") + name);
            item->menu()->hide();
        }
    }

    drafts.close(draft);
    control->applicationWillTerminate();
    control.reset();
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plumet"));
    QApplication::setOrganizationName(QStringLiteral("plumet"));
    tst_PreviewDraftOnX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_previewdraftonx11.moc"
