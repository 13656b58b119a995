#include "Account.h"
#include "AccountArrayController.h"
#include "AccountController.h"
#include "AccountList.h"
#include "AppControl.h"
#include "AppMenus.h"
#include "Attachment.h"
#include "AttachmentController.h"
#include "Blog.h"
#include "BlogChooser.h"
#include "BlogController.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftController.h"
#include "Entry.h"
#include "EntryListModel.h"
#include "LaunchedApp.h"
#include "MediaBrowserView.h"
#include "MediaLibraryModel.h"
#include "PublishPrompter.h"
#include "RVDraftWindow.h"
#include "RVEntriesView.h"
#include "RVTextView.h"
#include "SingleInstance.h"
#include "TestSecretService.h"
#include "UserDefaults.h"
#include "iPhotoImport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The draft road through the whole program, as a user takes it: the main
// window opens a post, it is edited and saved, the program quits through its
// own quit road and starts again, and the draft is back where it was.
class tst_AppDraftRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openEditSaveQuitAndStartAgain();
    void onlyStoredDraftsThatOpenCount_data();
    void onlyStoredDraftsThatOpenCount();
    void textFromAnotherProgramIsTextInTheDraft();
    void browserQuotesWaitTheirTurnFromTheLaunch();
    void importMediaGoesToTheDraftsEditor();
    void lookOnServerBringsTheBlogsPostsForward();
    void anUnreadLibraryIsSaidBeforeTheDraftsOpen();

private:
    std::unique_ptr<AppControl> launch(SingleInstance* instance = nullptr,
                                       std::function<void(AppControl&)> beforeLaunch = {});
    Blog* notesBlog() const;

    int m_quits = 0;
    QString m_entryID;
    QString m_accountID;
    QString m_diaryEntryID;
};

void tst_AppDraftRoad::initTestCase()
{
    // One account with one blog and one stored post, edited in the HTML view,
    // and a second blog, whose entries nobody looks at during the launch.
    EntryPtr kept;
    const auto diaryBlog = [&kept](Account& account, QString* error) {
        auto diary = std::make_shared<Blog>();
        diary->setUniqueID(QStringLiteral("2"));
        diary->setTitle(QStringLiteral("Diary"));
        account.addBlog(diary);
        kept = Entry::create();
        kept->setTitle(QStringLiteral("Kept"));
        kept->setBody(QStringLiteral("<p>Still here.</p>"));
        diary->addEntry(kept);
        return diary->save(*kept, error);
    };
    QString error;
    plumet::test::LaunchedApp::Seeded seeded;
    QVERIFY2(plumet::test::LaunchedApp::seed(&error, QStringLiteral("<p>As first written.</p>"),
                                             &seeded, diaryBlog),
             qPrintable(error));
    UserDefaults::sharedInstance().setValue(QStringLiteral("remember_open_drafts"), true);
    m_entryID = seeded.post->uniqueID();
    m_accountID = seeded.account->accountID();
    m_diaryEntryID = kept->uniqueID();
}

std::unique_ptr<AppControl> tst_AppDraftRoad::launch(SingleInstance* instance,
                                                     std::function<void(AppControl&)> beforeLaunch)
{
    auto control = std::make_unique<AppControl>();
    control->setQuitFunction([this] { ++m_quits; });
    control->setRestartFunction([] { return true; });
    control->setSingleInstance(instance);
    if (beforeLaunch)
        beforeLaunch(*control);
    QSignalSpy finished(control.get(), &AppControl::launchFinished);
    control->applicationDidFinishLaunching();
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000))
        return nullptr;
    return control;
}

Blog* tst_AppDraftRoad::notesBlog() const
{
    const QList<AccountPtr> accounts = AccountController::sharedInstance().accounts();
    if (accounts.isEmpty() || accounts.first()->blogs().isEmpty())
        return nullptr;
    return accounts.first()->blogs().first().get();
}

void tst_AppDraftRoad::openEditSaveQuitAndStartAgain()
{
    std::unique_ptr<AppControl> control = launch();
    QVERIFY(control);
    BlogController* window = control->blogController();
    QVERIFY(window);
    Blog* blog = notesBlog();
    QVERIFY(blog);

    // The post is double-clicked in the entries table.
    window->outline()->select(blog);
    QTRY_COMPARE(window->entryList()->rowCount(), 1);
    RVEntriesView* table = window->entriesView();
    table->selectRow(0);
    const QRect row = table->visualRect(table->model()->index(0, 0));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    DraftController& drafts = DraftController::sharedInstance();
    QTRY_COMPARE(drafts.listOfDrafts().size(), 1);
    Draft* draft = drafts.listOfDrafts().first();
    QCOMPARE(draft->entry()->uniqueID(), m_entryID);
    QCOMPARE(draft->mode(), int(Draft::SourceMode));

    // Edited, saved, the window moved.
    auto* source = dynamic_cast<RVTextView*>(draft->editor(Draft::SourceMode, false));
    QVERIFY(source);
    source->selectAll();
    source->insertPlainText(QStringLiteral("<p>Edited before the restart.</p>"));
    QVERIFY(draft->window()->isWindowModified());
    draft->saveDocument();
    QVERIFY(!draft->window()->isWindowModified());
    draft->window()->move(240, 130);

    // The program's own quit road: the drafts are reviewed, nothing is
    // unsaved, the program may go; then it terminates.
    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, 1);
    control->applicationWillTerminate();
    control.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The next start: the draft is open again, on the saved text, where it was.
    control = launch();
    QVERIFY(control);
    QTRY_COMPARE(DraftController::sharedInstance().listOfDrafts().size(), 1);
    Draft* again = DraftController::sharedInstance().listOfDrafts().first();
    QCOMPARE(again->entry()->uniqueID(), m_entryID);
    QCOMPARE(again->entry()->body(), QStringLiteral("<p>Edited before the restart.</p>"));
    auto* reopened = dynamic_cast<RVTextView*>(again->editor(Draft::SourceMode, false));
    QVERIFY(reopened);
    QCOMPARE(reopened->string(), QStringLiteral("<p>Edited before the restart.</p>"));
    QCOMPARE(again->window()->pos(), QPoint(240, 130));
    QVERIFY(!again->window()->isWindowModified());

    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, 2);
    control->applicationWillTerminate();
    control.reset();
}

void tst_AppDraftRoad::onlyStoredDraftsThatOpenCount_data()
{
    QTest::addColumn<bool>("storeKept");
    QTest::addColumn<int>("draftOption");
    QTest::addColumn<QString>("expected"); // "kept", "new" or "none"

    // An untitled draft left unsaved at the quit is in the stored list, but
    // its entry is gone: the new draft the user asked for comes all the same.
    QTest::newRow("gone, a new draft at start") << false << 0 << QStringLiteral("new");
    QTest::newRow("gone, no new draft at start") << false << 1 << QStringLiteral("none");
    // A stored draft of a blog the launch does not show opens, and stands for
    // the new draft.
    QTest::newRow("gone and one kept") << true << 0 << QStringLiteral("kept");
}

void tst_AppDraftRoad::onlyStoredDraftsThatOpenCount()
{
    QFETCH(bool, storeKept);
    QFETCH(int, draftOption);
    QFETCH(QString, expected);

    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(QStringLiteral("draft_option"), draftOption);
    const auto cleanup =
        qScopeGuard([&defaults] { defaults.setValue(QStringLiteral("draft_option"), 1); });
    QVariantList stored{
        QVariantMap{{QStringLiteral("account"), m_accountID},
                    {QStringLiteral("entry"), QStringLiteral("gone")},
                    {QStringLiteral("pos"), QStringLiteral("40.000000 40.000000")}}};
    if (storeKept)
        stored.append(QVariantMap{{QStringLiteral("account"), m_accountID},
                                  {QStringLiteral("entry"), m_diaryEntryID},
                                  {QStringLiteral("pos"), QStringLiteral("80.000000 60.000000")}});
    defaults.setValue(QStringLiteral("open_drafts"), stored);

    const int quits = m_quits;
    std::unique_ptr<AppControl> control = launch();
    QVERIFY(control);
    DraftController& drafts = DraftController::sharedInstance();
    if (expected == QLatin1String("none")) {
        QVERIFY(drafts.listOfDrafts().isEmpty());
    } else {
        QCOMPARE(drafts.listOfDrafts().size(), 1);
        const EntryPtr entry = drafts.listOfDrafts().first()->entry();
        if (expected == QLatin1String("kept")) {
            QCOMPARE(entry->uniqueID(), m_diaryEntryID);
            QCOMPARE(entry->body(), QStringLiteral("<p>Still here.</p>"));
        } else {
            QVERIFY(entry->isNew());
            QVERIFY(entry->uniqueID() != m_diaryEntryID && entry->uniqueID() != m_entryID);
        }
    }

    // Nothing is kept for the next start: the drafts go unsaved, then the quit.
    const QList<Draft*> open = drafts.listOfDrafts();
    for (Draft* draft : open)
        drafts.close(draft);
    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, quits + 1);
    control->applicationWillTerminate();
    control.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Another program hands text over the session bus: the new draft holds it as
// text, in paragraphs, whatever markup it looks like.
void tst_AppDraftRoad::textFromAnotherProgramIsTextInTheDraft()
{
    QTemporaryDir lockFolder;
    SingleInstance instance;
    instance.setLockPath(lockFolder.filePath(QStringLiteral("plumet.lock")));
    QCOMPARE(instance.claim({}), SingleInstance::Claim::Owner);
    const int quits = m_quits;
    std::unique_ptr<AppControl> control = launch(&instance);
    QVERIFY(control);
    DraftController& drafts = DraftController::sharedInstance();
    QVERIFY(drafts.listOfDrafts().isEmpty());

    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("other")); });
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SingleInstance::serviceName), QLatin1String(SingleInstance::objectPath),
        QStringLiteral("org.plumet.Application"), QStringLiteral("NewDraftWithText"));
    call << QStringLiteral("<b>bold</b> & <img src=x onerror=alert(1)>\n\nnext");
    QDBusPendingCall pending = client.asyncCall(call);
    QVERIFY(QTest::qWaitFor([&pending] { return pending.isFinished(); }, 30000));
    QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);

    // The user says which blog it is for.
    QTRY_VERIFY(control->blogController()->blogChooser());
    BlogChooser* chooser = control->blogController()->blogChooser();
    const int notes = chooser->menu()->findText(QStringLiteral("Notes"), Qt::MatchContains);
    QVERIFY(notes >= 0);
    chooser->menu()->setCurrentIndex(notes);
    chooser->accept();
    QTRY_COMPARE(drafts.listOfDrafts().size(), 1);
    const EntryPtr entry = drafts.listOfDrafts().first()->entry();
    QCOMPARE(entry->body(), QStringLiteral("<p>&lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x "
                                           "onerror=alert(1)&gt;</p>\n<p>next</p>"));
    QCOMPARE(entry->parentBlog(), static_cast<EntryOwner*>(notesBlog()));

    const QList<Draft*> open = drafts.listOfDrafts();
    for (Draft* draft : open)
        drafts.close(draft);
    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, quits + 1);
    control->applicationWillTerminate();
    control.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Blog this" clicked in a browser while plumet is closed: the program starts
// with the address (as the desktop's handler runs it), the chooser asks once
// the launch is done, a second click meanwhile waits its turn, and a digit
// key picks the blog of each.
void tst_AppDraftRoad::browserQuotesWaitTheirTurnFromTheLaunch()
{
    QTemporaryDir lockFolder;
    SingleInstance instance;
    instance.setLockPath(lockFolder.filePath(QStringLiteral("plumet.lock")));
    QCOMPARE(instance.claim({}), SingleInstance::Claim::Owner);
    const int quits = m_quits;
    std::unique_ptr<AppControl> control = launch(&instance, [](AppControl& starting) {
        starting.openUrl(QStringLiteral(
            "plumet3:?t=A%20page&u=https%3A%2F%2Fpage.example%2Fa&s=Words%20%26%20more%0A%0Anext"));
    });
    QVERIFY(control);
    BlogController* window = control->blogController();
    QTRY_VERIFY(window->blogChooser());
    BlogChooser* first = window->blogChooser();

    // The second click: another plumet forwards it over the bus.
    QDBusConnection browser =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("browser"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("browser")); });
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SingleInstance::serviceName), QLatin1String(SingleInstance::objectPath),
        QStringLiteral("org.plumet.Application"), QStringLiteral("OpenUrl"));
    call << QStringLiteral("plumet3:?t=B%20page&u=https%3A%2F%2Fpage.example%2Fb&s=Other");
    QDBusPendingCall pending = browser.asyncCall(call);
    QVERIFY(QTest::qWaitFor([&pending] { return pending.isFinished(); }, 30000));
    QTRY_VERIFY(!first->waitingLabel()->isHidden());
    QCOMPARE(window->blogChooser(), first);

    DraftController& drafts = DraftController::sharedInstance();
    QTest::keyClick(first->menu(), Qt::Key_2); // "Diary"
    QTRY_COMPARE(drafts.listOfDrafts().size(), 1);
    QTRY_VERIFY(window->blogChooser() && window->blogChooser() != first);
    QTest::keyClick(window->blogChooser()->menu(), Qt::Key_1); // "Notes"
    QTRY_COMPARE(drafts.listOfDrafts().size(), 2);
    const EntryPtr a = drafts.listOfDrafts().at(0)->entry();
    const EntryPtr b = drafts.listOfDrafts().at(1)->entry();
    QCOMPARE(a->title(), QStringLiteral("A page"));
    QVERIFY2(a->body().contains(QStringLiteral("<p>Words &amp; more\n</p><p>\nnext</p>")),
             qPrintable(a->body()));
    QVERIFY2(a->body().contains(QStringLiteral("https://page.example/a")), qPrintable(a->body()));
    QCOMPARE(b->title(), QStringLiteral("B page"));
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    QCOMPARE(a->parentBlog(), static_cast<EntryOwner*>(blogs.at(1).get()));
    QCOMPARE(b->parentBlog(), static_cast<EntryOwner*>(blogs.at(0).get()));

    // Not kept: the next launch starts as the others do.
    const QList<Draft*> open = drafts.listOfDrafts();
    for (Draft* draft : open) {
        const EntryPtr entry = draft->entry();
        drafts.close(draft);
        if (auto* blog = dynamic_cast<Blog*>(entry->parentBlog()))
            blog->removeEntry(entry.get());
    }
    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, quits + 1);
    control->applicationWillTerminate();
    control.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A draft's Import Media opens the media browser with the editor in focus as
// its target; once that draft is gone the browser takes none of its own
// accord, and with another draft open that draft's editor is brought forward.
void tst_AppDraftRoad::importMediaGoesToTheDraftsEditor()
{
    const int quits = m_quits;
    std::unique_ptr<AppControl> control = launch();
    QVERIFY(control);
    Blog* notes = notesBlog();
    QVERIFY(notes);
    DraftController& drafts = DraftController::sharedInstance();
    Draft* draft = drafts.openDraft(notes->entryWithID(m_entryID));
    QVERIFY(draft);
    QVERIFY(QTest::qWaitForWindowActive(draft->window()));
    auto* source = dynamic_cast<RVTextView*>(draft->editor(Draft::SourceMode, false));
    QVERIFY(source);
    source->setFocus();
    QTRY_COMPARE(draft->focusedEditor(), static_cast<DraftEditor*>(source));
    QVERIFY(draft->actions().mediaAction()->isEnabled());
    // Three photos in the user's Pictures folder.
    QTemporaryDir pictures;
    for (const char* name : {"one", "two", "three"}) {
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(
            photo.save(pictures.filePath(QLatin1String(name) + QStringLiteral(".jpg")), "JPEG"));
    }
    UserDefaults::sharedInstance().setValue(QStringLiteral("media_root_photos"), pictures.path());
    UserDefaults::sharedInstance().setValue(QStringLiteral("media_tab"), 1);
    draft->actions().mediaAction()->trigger();
    QVERIFY(iPhotoImport::instanceExists());
    iPhotoImport& browser = iPhotoImport::sharedInstance();
    QVERIFY(browser.isVisible());
    QCOMPARE(browser.delegate(), static_cast<DraftEditor*>(source));

    // They go in at the caret of the source view, captions as alt text.
    browser.changeTab(1);
    QTRY_VERIFY(browser.browser()->model()->rowCount() == 3 &&
                !browser.browser()->model()->isListing());
    browser.browser()->selectAll();
    QVERIFY(browser.importButton()->isEnabled());
    browser.importButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(draft->allAttachments().size(), 3, 30000);
    QStringList alts;
    for (const AttachmentPtr& attachment : draft->allAttachments())
        alts << attachment->alt();
    alts.sort();
    QCOMPARE(alts,
             QStringList({QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")}));
    QVERIFY(!browser.isVisible());

    // The draft closes: its editor takes nothing now, and nothing else is there.
    drafts.close(draft);
    QTRY_VERIFY(!browser.delegate());
    QTRY_COMPARE(browser.note()->text(), QStringLiteral("Open a draft to import into"));

    // Another draft opens: it is the target, its window is brought forward.
    auto entry = Entry::create();
    entry->setTitle(QStringLiteral("Pictures of the river"));
    notes->addEntry(entry);
    Draft* other = drafts.openDraft(entry);
    QVERIFY(other);
    QTRY_VERIFY(browser.note()->text().isEmpty());
    browser.hide();
    drafts.close(other);
    notes->removeEntry(entry.get());

    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, quits + 1);
    control->applicationWillTerminate();
    control.reset();
    QVERIFY(!iPhotoImport::instanceExists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Asked before publishing again a post whose publish was cut short, the user
// looks on the server: the main window comes forward with that blog's posts.
void tst_AppDraftRoad::lookOnServerBringsTheBlogsPostsForward()
{
    const int quits = m_quits;
    std::unique_ptr<AppControl> control = launch();
    QVERIFY(control);
    BlogController* window = control->blogController();
    Blog* notes = notesBlog();
    QVERIFY(notes);
    Blog* diary = AccountController::sharedInstance().accounts().first()->blogs().at(1).get();
    window->outline()->select(diary);
    QCOMPARE(window->selectedBlog(), diary);
    window->showMinimized();

    PublishPrompter* prompter = PublishPrompter::sharedInstance();
    QVERIFY(prompter);
    const EntryPtr entry = notes->entryWithID(m_entryID);
    QVERIFY(entry);
    std::optional<PublishPrompter::Answer> answer;
    prompter->askToPublishAgain(*entry, [&answer](PublishPrompter::Answer a) { answer = a; });
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = window->findChild<QMessageBox*>(QStringLiteral("publishAgainQuestion"))));
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == PublishPrompter::lookOnServerLabel())
            button->click();
    }
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, PublishPrompter::Answer::LookOnServer);
    QCOMPARE(window->selectedBlog(), notes);
    QVERIFY(window->isVisible() && !window->isMinimized());
    QTRY_COMPARE(window->entryList()->rowCount(), 1);

    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, quits + 1);
    control->applicationWillTerminate();
    control.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A library file that cannot be read, met at a start that opens a draft
// again: its alert comes first, in front of the main window alone; the
// draft opens once it is answered.
void tst_AppDraftRoad::anUnreadLibraryIsSaidBeforeTheDraftsOpen()
{
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(
        QStringLiteral("open_drafts"),
        QVariantList{QVariantMap{{QStringLiteral("account"), m_accountID},
                                 {QStringLiteral("entry"), m_diaryEntryID},
                                 {QStringLiteral("pos"), QStringLiteral("80.000000 60.000000")}}});
    const QString library = AttachmentController::defaultPath();
    {
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bplist00 cut short");
    }
    const auto cleanup = qScopeGuard([library] {
        // The next start reads an empty library again.
        QFile::remove(library + QStringLiteral(".unread"));
        const QFileInfo info(library);
        for (const QString& aside :
             info.dir().entryList({info.fileName() + QStringLiteral(".*.unreadable")}))
            QFile::remove(info.dir().filePath(aside));
    });

    auto control = std::make_unique<AppControl>();
    control->setQuitFunction([this] { ++m_quits; });
    control->setRestartFunction([] { return true; });
    QSignalSpy finished(control.get(), &AppControl::launchFinished);
    control->applicationDidFinishLaunching();
    QMessageBox* alert = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() && box->text().contains(QLatin1String("Attachments")))
                    alert = box;
            }
            return alert != nullptr;
        },
        20000));
    // Before the draft: nothing else stands in front of it.
    DraftController& drafts = DraftController::sharedInstance();
    QVERIFY(drafts.listOfDrafts().isEmpty());
    QVERIFY(finished.isEmpty());
    QCOMPARE(alert->parentWidget(), control->blogController());
    QVERIFY(alert->informativeText().contains(QLatin1String(".unreadable")));
    // Still so a while later: the draft waits for the answer, not a time.
    QTest::qWait(300);
    QVERIFY(drafts.listOfDrafts().isEmpty());
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QLatin1String("OK"))
            button->click();
    }
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(drafts.listOfDrafts().size(), 1);
    QCOMPARE(drafts.listOfDrafts().first()->entry()->uniqueID(), m_diaryEntryID);

    const QList<Draft*> open = drafts.listOfDrafts();
    for (Draft* draft : open)
        drafts.close(draft);
    const int quits = m_quits;
    control->menus()->action(QStringLiteral("quit"))->trigger();
    QTRY_COMPARE(m_quits, quits + 1);
    control->applicationWillTerminate();
    control.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plumet"));
    QApplication::setOrganizationName(QStringLiteral("plumet"));
    tst_AppDraftRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appdraftroad.moc"
