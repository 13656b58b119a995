/*
 * Qt Test cases that drive a BlogController main window built over an AccountList, covering draft
 * commands, the toolbar, opening addresses in a browser, split-view and window-place persistence
 * through UserDefaults, dragging entries between blogs, the blog chooser, sort persistence, a
 * sliced merge of a server listing, and readability in a dark palette. init gives each case a
 * fresh settings file, an empty account list and a RecordingDrafts. A case adds accounts, entries
 * and stored defaults first and then calls make, so the window finds them when it starts. cleanup
 * clears the shared draft registry and destroys the window before the list it was built over. The
 * window hands its URL lists to a recording lambda, and cases read them from m_opened instead of
 * launching a browser.
 */
#include "Account.h"
#include "AccountArrayController.h"
#include "AccountList.h"
#include "AccountOutlineModel.h"
#include "AlertBox.h"
#include "Blog.h"
#include "BlogChooser.h"
#include "BlogController.h"
#include "BlogEntryStore.h"
#include "BlogOutlineView.h"
#include "DarkPalette.h"
#include "DraftItemDrop.h"
#include "DraftRegistry.h"
#include "EntriesPane.h"
#include "Entry.h"
#include "EntryArrayController.h"
#include "EntryDeletion.h"
#include "EntryFile.h"
#include "EntryListMerge.h"
#include "EntryListMergeRun.h"
#include "EntryListModel.h"
#include "EntryPreview.h"
#include "EntrySorting.h"
#include "ModelNotifications.h"
#include "NewDraft.h"
#include "NotificationCenter.h"
#include "PaletteColors.h"
#include "RVEntriesView.h"
#include "RVSplitView.h"
#include "RVSplitterButton.h"
#include "RecordingDrafts.h"
#include "ScreenshotSaver.h"
#include "ToolbarController.h"
#include "UserDefaults.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace plumet::test;

// Each private slot is one case run between init and cleanup; headerShowsTheRestoredOrder runs
// once for each row added by its _data slot.
class tst_BlogController : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void draftCommandsWaitForTheDraftWindows();
    void newDraftTitlesFlagsAndBlog();
    void toolbarHoldsTheViewerItemsAndFollowsTheCommands();
    void newDraftOnAnAccountWithoutBlogsDoesNothing();
    void preparedEntryBecomesNew();
    void viewInBrowserLooksAtSelectedEntriesFirst();
    void viewInBrowserOpensTheBlogAddresses();
    void splitPositionsComeBackAndAreSaved();
    void collapsedPreviewGivesTheListEverything();
    void windowComesBackWhereItWas();
    void dropOfBusyEntriesSaysWhyItIsRefused();
    void entriesThatCouldNotMoveAreNamedInAnAlert();
    void blogChooserListsEveryBlogWithKeysForTheFirstNine();
    void entryCommandsFollowTheSelection();
    void aRefreshMergedInSlicesKeepsTheSelectionAndTheOrder();
    void headerShowsTheRestoredOrder_data();
    void headerShowsTheRestoredOrder();
    void screenshots();
    void readsInADarkPalette();

private:
    // Appends an account with the given number of blogs; make must come later for the window to
    // list it.
    std::shared_ptr<Account> addAccount(const QString& title, int blogs);
    void make();
    // Gives a blog count entries with cycling titles and dates nine hours apart, newest first;
    // every third one is local only.
    void listEntries(Blog& blog, int count);

    // Lives for the whole run and holds one settings file per case.
    QTemporaryDir m_dir;
    // Replaced in each init with a store on a new file, so a value saved by one case never reaches
    // the next.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AccountList> m_list;
    std::unique_ptr<BlogController> m_window;
    // Installed as the shared DraftRegistry only by the cases that need draft windows; its opened
    // list records every entry handed to it, in order.
    std::unique_ptr<RecordingDrafts> m_drafts;
    // Each call of the window's browser opener appends one list, so two calls give two elements
    // even when both open the same address.
    QList<QList<QUrl>> m_opened;
};

std::shared_ptr<Account> tst_BlogController::addAccount(const QString& title, int blogs)
{
    // Every account shares this address; only the blogs' URLs tell them apart.
    auto account = Account::create();
    account->setTitle(title);
    account->setUrl(QStringLiteral("http://example.org/xmlrpc.php"));
    // With blogs = 2 the blogs get IDs "1" and "2", titles "Field Notes" and "Kitchen Diary 1",
    // and URLs ending blog1/ and blog2/, which is what viewInBrowserOpensTheBlogAddresses expects.
    for (int i = 0; i < blogs; ++i) {
        auto blog = std::make_shared<Blog>();
        blog->setUniqueID(QString::number(i + 1));
        blog->setTitle(i == 0 ? QStringLiteral("Field Notes")
                              : QStringLiteral("Kitchen Diary %1").arg(i));
        blog->setUrl(QStringLiteral("http://example.org/blog%1/").arg(i + 1));
        account->addBlog(blog);
    }
    // An index of -1 puts the account after the ones already in the list, so accounts keep the
    // order in which a case adds them.
    m_list->insertAccount(account, -1);
    return account;
}

void tst_BlogController::listEntries(Blog& blog, int count)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList titles{"Spring planting",
                             "On sourdough",
                             "A walk by the river",
                             "Notes from the market",
                             "Why I keep a paper diary",
                             "The long winter",
                             "Bread, again"};
    // Titles wrap after seven, so with count 12 entries 7 to 11 reuse the first five titles.
    for (int i = 0; i < count; ++i) {
        EntryPtr entry = Entry::create();
        entry->setTitle(titles[i % titles.size()]);
        // Entry i is 9·i hours old: with count 4 the dates are now and 9, 18 and 27 hours back.
        entry->setEntryDate(now.addSecs(-3600 * 9 * i));
        // Entries 0, 3, 6 and so on are local only; the rest get flag 0.
        entry->setFlag(i % 3 == 0 ? Entry::LocalOnly : 0);
        blog.addEntry(entry);
    }
}

void tst_BlogController::init()
{
    // The static counter runs across every case, so the files are 1.conf, 2.conf and so on, and
    // each store starts empty.
    static int n = 0;
    m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("%1.conf").arg(++n)));
    m_list = std::make_unique<AccountList>();
    m_drafts = std::make_unique<RecordingDrafts>();
    m_opened.clear();
}

void tst_BlogController::make()
{
    // The window keeps a reference to m_list, which is why cleanup resets the window first.
    m_window = std::make_unique<BlogController>(*m_list, nullptr, m_defaults.get());
    // Replaces the real opener, so viewInBrowser only records what it would open.
    m_window->setBrowserOpener([this](const QList<QUrl>& urls) { m_opened.append(urls); });
    // This size is set before start, so windowComesBackWhereItWas can show that a stored place
    // overrides it.
    m_window->resize(900, 600);
    // start is where the window reads the stored split, sort and geometry, so these values must be
    // set in m_defaults before make.
    m_window->start();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_BlogController::cleanup()
{
    // Cleared before the next init replaces m_drafts, so the shared instance is never left
    // pointing at a destroyed recorder.
    DraftRegistry::setSharedInstance(nullptr);
    // The window goes first because it refers to the account list.
    m_window.reset();
    m_list.reset();
}

void tst_BlogController::draftCommandsWaitForTheDraftWindows()
{
    auto account = addAccount(QStringLiteral("Home"), 1);
    make();
    m_window->outline()->select(account->blogs()[0].get());
    // No draft registry is installed yet, so "new" stays disabled even with a blog selected.
    QVERIFY(!m_window->action(QStringLiteral("new"))->isEnabled());
    const int before = int(account->blogs()[0]->entries().size());
    // Called directly, bypassing the disabled action, to show that the command itself does nothing
    // without a registry.
    m_window->newDraft(0);
    QCOMPARE(account->blogs()[0]->entries().size(), before); // nothing made, nothing faked

    // The registry says when it comes; the command follows.
    DraftRegistry::setSharedInstance(m_drafts.get());
    // Installing the registry is not enough on its own; the command turns on when the window gets
    // this notification.
    NotificationCenter::sharedInstance().post(ModelNotifications::draftRegistryInstalled);
    QVERIFY(m_window->action(QStringLiteral("new"))->isEnabled());
}

void tst_BlogController::toolbarHoldsTheViewerItemsAndFollowsTheCommands()
{
    auto account = addAccount(QStringLiteral("Home"), 1);
    make();
    ToolbarController* toolbar = m_window->toolbarController();
    // The window gives its toolbar this identifier.
    QCOMPARE(toolbar->identifier(), QStringLiteral("viewerToolbar"));
    // The items must appear in exactly this order, separators and the flexible space included.
    QCOMPARE(toolbar->itemIdentifiers(),
             QStringList({"refresh", "new", "post-publish", "separator", "delete", "separator",
                          "view", "blogs", "flexible-space", "settings", "accounts", "customize"}));
    QAction* refresh = toolbar->actionForItem(QStringLiteral("refresh"));
    QVERIFY(refresh);
    QCOMPARE(refresh->text(), QStringLiteral("Retrieve Posts"));
    // With no outline row selected there is nothing to refresh.
    QVERIFY(!refresh->isEnabled()); // nothing selected
    m_window->outline()->select(account->blogs()[0].get());
    QVERIFY(refresh->isEnabled());
    // "new" stays off here because no registry is installed in this case.
    QVERIFY(!toolbar->actionForItem(QStringLiteral("new"))->isEnabled()); // no draft windows
    // The toggle item shows and hides the outline.
    QVERIFY(m_window->sidebarButton()->isSideShown());
    // The "blogs" item hides the sidebar that shows at start.
    toolbar->actionForItem(QStringLiteral("blogs"))->trigger();
    QVERIFY(!m_window->sidebarButton()->isSideShown());
}

void tst_BlogController::newDraftTitlesFlagsAndBlog()
{
    auto account = addAccount(QStringLiteral("Home"), 2);
    Blog* second = account->blogs()[1].get();
    // Only the second blog gets this option; the post and page made in it are expected to carry
    // flags 3 and 19.
    second->setOption(QStringLiteral("publishOption"), 0);
    DraftRegistry::setSharedInstance(m_drafts.get());
    make();
    m_window->outline()->select(second);
    // Reads the next untitled number without using it, so the two drafts are expected to take
    // number and number + 1.
    const int number = NewDraft::peekUntitledNumber();
    m_window->newDraft(0);
    // The argument picks the kind: 0 makes a post and 1 makes a page.
    m_window->newDraft(1); // a page
    QCOMPARE(m_drafts->opened.size(), 2);
    Entry* post = m_drafts->opened[0];
    Entry* page = m_drafts->opened[1];
    QCOMPARE(post->title(), QStringLiteral("Untitled %1").arg(number));
    QCOMPARE(page->title(), QStringLiteral("Untitled %1").arg(number + 1));
    QCOMPARE(post->flag(), 3);
    QCOMPARE(page->flag(), 19);
    QVERIFY(post->isNew());
    // The draft joins the blog selected in the outline.
    QVERIFY(second->hasEntryWithID(post->uniqueID()));
    // The list shows them at once.
    QVERIFY(m_window->entryList()->rowOf(post) >= 0);
    QVERIFY(m_window->entryList()->rowOf(page) >= 0);

    // An account row takes its first blog; one that publishes at once gives flag 1.
    account->blogs()[0]->setOption(QStringLiteral("publishOption"), 1);
    // With an account row selected, the draft goes to the account's first blog, whose option was
    // just set to 1.
    m_window->outline()->select(account.get());
    m_window->newDraft(0);
    QCOMPARE(m_drafts->opened.size(), 3);
    QCOMPARE(m_drafts->opened[2]->flag(), 1);
    QVERIFY(account->blogs()[0]->hasEntryWithID(m_drafts->opened[2]->uniqueID()));
}

void tst_BlogController::newDraftOnAnAccountWithoutBlogsDoesNothing()
{
    auto account = addAccount(QStringLiteral("Empty"), 0);
    DraftRegistry::setSharedInstance(m_drafts.get());
    make();
    m_window->outline()->select(account.get());
    // With no blog to receive a draft, no number may be used up: the counter must be the same
    // after the call.
    const int number = NewDraft::peekUntitledNumber();
    m_window->newDraft(0);
    QVERIFY(m_drafts->opened.isEmpty());
    QCOMPARE(NewDraft::peekUntitledNumber(), number);
    // "new" is disabled for an account with no blogs even though a registry is installed.
    QVERIFY(!m_window->action(QStringLiteral("new"))->isEnabled());
}

void tst_BlogController::preparedEntryBecomesNew()
{
    auto account = addAccount(QStringLiteral("Home"), 1);
    DraftRegistry::setSharedInstance(m_drafts.get());
    make();
    m_window->outline()->select(account->blogs()[0].get());
    // An entry made elsewhere goes through the same path as a new draft: it gets a fresh unique
    // ID, keeps its title, joins the selected blog and takes the flag that NewDraft::flagFor gives
    // for the blog's publish option.
    EntryPtr prepared = Entry::create();
    prepared->setUniqueID(QStringLiteral("42"));
    prepared->setTitle(QStringLiteral("From elsewhere"));
    m_window->newDraft(prepared);
    QCOMPARE(m_drafts->opened, QList<Entry*>{prepared.get()});
    QVERIFY(prepared->uniqueID() != QStringLiteral("42"));
    QCOMPARE(prepared->title(), QStringLiteral("From elsewhere"));
    QVERIFY(account->blogs()[0]->hasEntryWithID(prepared->uniqueID()));
    QCOMPARE(prepared->flag(), NewDraft::flagFor(account->blogs()[0]->publishOption(), false));

    // A page (as the stationery keeps one) stays a page; the blog decides the rest.
    EntryPtr page = Entry::create();
    // The incoming flags are replaced by the blog's choice, except that a page is still treated as
    // a page.
    page->setFlag(Entry::LocalOnly | Entry::IsPage);
    m_window->newDraft(page);
    QCOMPARE(m_drafts->opened.size(), 2);
    QCOMPARE(page->flag(), NewDraft::flagFor(account->blogs()[0]->publishOption(), true));
    QVERIFY(page->flag() & Entry::IsPage);
}

void tst_BlogController::viewInBrowserLooksAtSelectedEntriesFirst()
{
    auto account = addAccount(QStringLiteral("Home"), 1);
    Blog* blog = account->blogs()[0].get();
    // Entries from listEntries have no permalinks.
    listEntries(*blog, 3);
    make();
    m_window->outline()->select(blog);
    QCOMPARE(m_window->entryList()->rowCount(), 3);
    // Entries without permalinks selected: the blog is not consulted, the alert shows.
    m_window->entriesView()->selectRow(0);
    QVERIFY(m_window->selectionURLs().isEmpty());
    m_window->viewInBrowser();
    QVERIFY(m_opened.isEmpty());
    auto* alert = m_window->findChild<QMessageBox*>();
    QVERIFY(alert);
    QCOMPARE(alert->text(), QStringLiteral("Cannot view in browser"));
    QCOMPARE(alert->informativeText(),
             QStringLiteral("The selection contains no valid URL addresses."));
    // Closed so that the next findChild cannot return this alert again.
    alert->close();

    // Given a permalink, the selected row opens that address: the space becomes %20 and the
    // fragment is kept.
    m_window->entryList()->entryAt(0)->setPermaLink(QStringLiteral("http://example.org/a b#c"));
    m_window->viewInBrowser();
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0], QList<QUrl>{QUrl(QStringLiteral("http://example.org/a%20b#c"))});
}

void tst_BlogController::viewInBrowserOpensTheBlogAddresses()
{
    auto account = addAccount(QStringLiteral("Home"), 2);
    make();
    // An account row opens every one of its blogs' addresses in a single call.
    m_window->outline()->select(account.get());
    m_window->viewInBrowser();
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0], (QList<QUrl>{QUrl(QStringLiteral("http://example.org/blog1/")),
                                       QUrl(QStringLiteral("http://example.org/blog2/"))}));
    // A blog row opens only that blog's address, recorded as the second call.
    m_window->outline()->select(account->blogs()[1].get());
    m_window->viewInBrowser();
    QCOMPARE(m_opened[1], QList<QUrl>{QUrl(QStringLiteral("http://example.org/blog2/"))});
}

void tst_BlogController::splitPositionsComeBackAndAreSaved()
{
    addAccount(QStringLiteral("Home"), 1);
    // The stored value is two numbers, the list height and the preview height, separated by a
    // space.
    m_defaults->setValue(QStringLiteral("entrylistsplitview"), QStringLiteral("200 150"));
    make();
    const QList<int> sizes = m_window->splitView()->sizes();
    // The preview gets its stored 150, and the list takes whatever is left after the divider, so
    // the sum matches the view's height.
    QCOMPARE(sizes.value(1), 150);
    QCOMPARE(sizes.value(0) + sizes.value(1) + m_window->splitView()->dividerThickness(),
             m_window->splitView()->height());
    // cleanUp writes the split back with six decimals: if the list were 388 high the value would
    // be "388.000000 150.000000".
    m_window->cleanUp();
    QCOMPARE(m_defaults->string(QStringLiteral("entrylistsplitview")),
             QStringLiteral("%1.000000 150.000000").arg(sizes.value(0)));
}

void tst_BlogController::collapsedPreviewGivesTheListEverything()
{
    addAccount(QStringLiteral("Home"), 1);
    // This stored position is expected to be rejected at start: the preview still gets a height
    // above zero.
    m_defaults->setValue(QStringLiteral("entrylistsplitview"), QStringLiteral("5 300"));
    make();
    RVSplitView* split = m_window->splitView();
    const QList<int> before = split->sizes();
    QVERIFY(before.value(1) > 0); // the unusable saved position was ignored
    // Collapsed mode removes the divider and gives the preview no height, so the list gets the
    // whole split.
    m_window->collapseSubview(true);
    QVERIFY(split->collapsedMode());
    QCOMPARE(split->dividerThickness(), 0);
    QCOMPARE(split->sizes().value(1), 0);
    QVERIFY(split->isSubviewCollapsed(1));
    QCOMPARE(split->sizes().value(0), split->height());
    // In collapsed mode cleanUp leaves the stored value as it was, so it stays the string written
    // before make.
    m_window->cleanUp(); // nothing saved in collapsed mode
    QCOMPARE(m_defaults->string(QStringLiteral("entrylistsplitview")), QStringLiteral("5 300"));
    // Leaving collapsed mode restores exactly the sizes the split had before.
    m_window->collapseSubview(false);
    QCOMPARE(split->sizes(), before);
}

void tst_BlogController::windowComesBackWhereItWas()
{
    addAccount(QStringLiteral("Home"), 1);
    make();
    // The window's actual geometry, not the requested one, is kept for comparison, in case the
    // platform adjusts it.
    m_window->setGeometry(QRect(QPoint(30, 40), QSize(640, 420)));
    const QRect placed = m_window->geometry();
    // cleanUp stores the geometry under BlogController::geometryKey.
    m_window->cleanUp();
    QVERIFY(!m_defaults->data(QString::fromLatin1(BlogController::geometryKey)).isEmpty());
    // The first window is destroyed so that a second one can be built over the same list and
    // settings.
    m_window.reset();

    make(); // sized 900 × 600 before it starts: the stored place wins
    QCOMPARE(m_window->geometry(), placed);
}

namespace {

// Adds an entry that has only a title, for the drag cases.
EntryPtr addTitledEntry(Blog& blog, const QString& title)
{
    EntryPtr entry = Entry::create();
    entry->setTitle(title);
    blog.addEntry(entry);
    return entry;
}

} // namespace

// Entries that all have a publish or a deletion under way are refused by
// every blog; the status line says why while they hover, as no drop follows.
void tst_BlogController::dropOfBusyEntriesSaysWhyItIsRefused()
{
    auto account = addAccount(QStringLiteral("Home"), 2);
    Blog& source = *account->blogs()[0];
    EntryPtr publishing = addTitledEntry(source, QStringLiteral("Spring planting"));
    publishing->setBeingPublished(true);
    EntryPtr deleting = addTitledEntry(source, QStringLiteral("On sourdough"));
    deleting->addFlag(Entry::BeingDeleted);
    make();
    // Blog rows only have a place on screen once their accounts are expanded, and the drop point
    // is taken from the target row's rectangle.
    m_window->outlineView()->expandAll();

    QWidget* viewport = m_window->outlineView()->viewport();
    // The events go to the centre of the second blog's row, so the target is a different blog from
    // the source.
    const QPoint overTarget =
        m_window->outlineView()
            ->visualRect(m_window->outline()->model()->indexOf(account->blogs()[1].get()))
            .center();
    // Both entries travel in one drag, and the message lists their titles in that order.
    std::unique_ptr<QMimeData> data(DraftItemDrop::mimeDataFor({publishing.get(), deleting.get()}));
    QDragEnterEvent enter(overTarget, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(overTarget, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // The move is refused because every dragged entry is busy.
    QVERIFY(!move.isAccepted());
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Not moved while being published or deleted: Spring planting, On "
                            "sourdough"));
    // A leave closes the drag the way a real one would; afterwards the source must still hold both
    // entries.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    QCOMPARE(source.entries().size(), 2);

    // Once one of them is free the drop is taken, and nothing is said before it.
    m_window->statusBar()->clearMessage();
    // Freeing one entry is enough for the drop to be accepted.
    deleting->removeFlag(Entry::BeingDeleted);
    QDragEnterEvent again(overTarget, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &again);
    QDragMoveEvent moveAgain(overTarget, Qt::MoveAction, data.get(), Qt::LeftButton,
                             Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &moveAgain);
    QVERIFY(moveAgain.isAccepted());
    // An accepted hover puts nothing on the status line.
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
    // The same leave event object is sent a second time to end this drag.
    QCoreApplication::sendEvent(viewport, &leave);
}

// Entries whose move failed stay where they were, and an alert on the
// window names them; the others are moved.
void tst_BlogController::entriesThatCouldNotMoveAreNamedInAnAlert()
{
    auto account = addAccount(QStringLiteral("Home"), 2);
    Blog& source = *account->blogs()[0];
    Blog& target = *account->blogs()[1];
    EntryPtr moving = addTitledEntry(source, QStringLiteral("Spring planting"));
    EntryPtr broken = addTitledEntry(source, QStringLiteral("On sourdough"));
    // A folder where its file would go in the target blog: its write fails.
    QVERIFY(QDir().mkpath(target.store().folder() + QLatin1Char('/') +
                          EntryFile::fileName(*broken) + QStringLiteral("/kept")));
    make();

    AccountOutlineModel* outline = m_window->outline()->model();
    std::unique_ptr<QMimeData> data(DraftItemDrop::mimeDataFor({moving.get(), broken.get()}));
    // Calls the model's drop directly, with row -1 and the target blog's index as parent; it still
    // reports true although one entry could not move.
    QVERIFY(outline->dropMimeData(data.get(), Qt::MoveAction, -1, 0, outline->indexOf(&target)));
    // The entry that could be written moved; the other stays in the source.
    QVERIFY(target.hasEntryWithID(moving->uniqueID()));
    QVERIFY(source.hasEntryWithID(broken->uniqueID()));

    QMessageBox* alert = m_window->findChild<QMessageBox*>();
    QVERIFY(alert);
    // QTRY_VERIFY keeps the event loop running until the alert shows.
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    QCOMPARE(alert->text(), QStringLiteral("Some entries could not be moved."));
    // Only the failed entry is named, as its title followed by ": ".
    QVERIFY(alert->informativeText().contains(QStringLiteral("On sourdough: ")));
    QVERIFY(!alert->informativeText().contains(QStringLiteral("Spring planting")));
    saveScreenshot(alert, QStringLiteral("main-window-move-failure"));
    alert->close();
}

void tst_BlogController::blogChooserListsEveryBlogWithKeysForTheFirstNine()
{
    // Six and five blogs make eleven items, listed account by account: the second account's first
    // blog is item 6.
    auto first = addAccount(QStringLiteral("First"), 6);
    auto second = addAccount(QStringLiteral("Second"), 5);
    const auto items = BlogChooser::items(*m_list);
    QCOMPARE(items.size(), 11);
    QCOMPARE(items[0].blog, first->blogs()[0].get());
    QCOMPARE(items[6].blog, second->blogs()[0].get());
    // Only the first nine items get a number key, "1" to "9"; items 9 and 10 get none.
    QCOMPARE(items[8].shortcut, QStringLiteral("9"));
    QVERIFY(items[9].shortcut.isEmpty());
    QVERIFY(items[10].shortcut.isEmpty());

    Blog* chosen = nullptr;
    bool answered = false;
    auto* chooser =
        BlogChooser::choose(*m_list, second->blogs()[1].get(), nullptr, [&](Blog* blog) {
            chosen = blog;
            answered = true;
        });
    QCOMPARE(chooser->chosenBlog(), second->blogs()[1].get());
    // Index 2 is the first account's third blog; accept hands that blog to the callback.
    chooser->menu()->setCurrentIndex(2);
    chooser->accept();
    QVERIFY(answered);
    QCOMPARE(chosen, first->blogs()[2].get());

    answered = false;
    // With no blog passed in, a reject still calls the callback, with nullptr.
    chooser = BlogChooser::choose(*m_list, nullptr, nullptr, [&](Blog* blog) {
        chosen = blog;
        answered = true;
    });
    chooser->reject();
    QVERIFY(answered);
    QVERIFY(!chosen);
}

void tst_BlogController::entryCommandsFollowTheSelection()
{
    auto account = addAccount(QStringLiteral("Home"), 1);
    Blog* blog = account->blogs()[0].get();
    listEntries(*blog, 4);
    DraftRegistry::setSharedInstance(m_drafts.get());
    make();
    m_window->outline()->select(blog);
    // The preview is the split's lower pane.
    QCOMPARE(m_window->splitView()->widget(1), m_window->inlinePreview());
    QCOMPARE(m_window->entriesView()->model(), m_window->arrangedEntries());
    // With no row selected every entry command is off.
    for (const char* name : {"post-publish", "delete", "open", "copy-permalink"})
        QVERIFY2(!m_window->action(QString::fromLatin1(name))->isEnabled(), name);
    m_window->entriesView()->selectRow(1);
    Entry* selected = m_window->arrangedEntries()->itemAtRow(1);
    QCOMPARE(m_window->selectedEntries(), QList<Entry*>{selected});
    for (const char* name : {"post-publish", "delete", "open"})
        QVERIFY2(m_window->action(QString::fromLatin1(name))->isEnabled(), name);
    // Copying a permalink also needs the entry to have one.
    QVERIFY(!m_window->action(QStringLiteral("copy-permalink"))->isEnabled());
    selected->setPermaLink(QStringLiteral("http://example.org/p"));
    // The enabled states are refreshed by an explicit call after the permalink is set.
    m_window->validateActions();
    QVERIFY(m_window->action(QStringLiteral("copy-permalink"))->isEnabled());
    // No draft is open to preview.
    QVERIFY(!m_window->action(QStringLiteral("preview-draft"))->isEnabled());
    QVERIFY(!m_window->previewVisible());

    // Open goes to the draft windows; Delete asks first.
    m_window->action(QStringLiteral("open"))->trigger();
    QCOMPARE(m_drafts->opened, QList<Entry*>{selected});
    m_window->action(QStringLiteral("delete"))->trigger();
    // Delete opens a confirmation sheet instead of deleting; rejecting it cancels.
    QVERIFY(m_window->entriesPane()->deletion()->sheet());
    m_window->entriesPane()->deletion()->sheet()->reject();

    // The order is the table's and is kept at quit.
    m_window->arrangedEntries()->sort(EntryListModel::TitleColumn, Qt::AscendingOrder);
    m_window->cleanUp();
    const auto stored = EntrySorting::restore(m_defaults->data(QStringLiteral("entryListSorters")));
    // The title sort is stored first, with true for ascending, the same pairing the _data rows
    // below use.
    QCOMPARE(stored.first(), (EntrySorting::Descriptor{QStringLiteral("title"), true}));
}

void tst_BlogController::aRefreshMergedInSlicesKeepsTheSelectionAndTheOrder()
{
    auto account = addAccount(QStringLiteral("Home"), 1);
    Blog* blog = account->blogs()[0].get();
    const QDateTime now = QDateTime::currentDateTime();
    // Four posts the blog has from the server, a day apart, newest first.
    for (int i = 0; i < 4; ++i) {
        EntryPtr entry = Entry::create();
        entry->setUniqueID(QString::number(100 + i));
        entry->setTitle(QStringLiteral("Known %1").arg(i));
        entry->setEntryDate(now.addDays(-i));
        entry->setFoundOnServer(true);
        blog->addEntry(entry);
    }
    make();
    m_window->outline()->select(blog);
    EntryArrayController* arranged = m_window->arrangedEntries();
    QCOMPARE(arranged->rowCount(), 4);
    // The third row is selected so that the selection has rows both above and below it to be
    // displaced by the merge.
    m_window->entriesView()->selectRow(2);
    Entry* selected = arranged->itemAtRow(2);
    QCOMPARE(selected->title(), QStringLiteral("Known 2"));

    // The server lists them with 56 new posts between and around them, by
    // the hour: merged in slices, each slice joining the list (and the
    // window showing its selection anew) before the next. The first slices
    // merge one post each, the last one all the rest, as on a fast machine.
    QList<EntryListMerge::Listed> listed;
    // Every fifteenth post (i = 0, 15, 30, 45) is a known one: ID 100 + i/15 and its date by days.
    // The rest have ID i and are 3·i hours old, so i = 16 is "16", 48 hours back.
    for (int i = 0; i < 60; ++i) {
        const bool known = i % 15 == 0;
        const QString id = known ? QString::number(100 + i / 15) : QString::number(i);
        const QDateTime date = known ? now.addDays(-i / 15) : now.addSecs(-3600 * 3 * i);
        const QVariantMap post{
            {QStringLiteral("postid"), id},
            {QStringLiteral("title"),
             known ? QStringLiteral("Known %1").arg(i / 15) : QStringLiteral("New %1").arg(i)},
            {QStringLiteral("description"), QStringLiteral("<p>Text</p>")},
            {QStringLiteral("date_created_gmt"), date.toUTC()}};
        // Each listed post carries its position in the listing as the last field.
        listed.append({id, post, size_t(i)});
    }
    // The run merges the listing into the blog one step at a time.
    EntryListMergeRun run(*blog, listed, EntryListMerge::Kind::Posts, EntryListMerge::Options());
    int slices = 0;
    // step returns true once the merge is done; slices 1 to 19 get a deadline that has already
    // expired and slice 20 gets no limit, so the loop ends with slices at 20.
    while (!run.step(++slices < 20 ? QDeadlineTimer(0) : QDeadlineTimer(QDeadlineTimer::Forever))) {
        // Events are processed between slices so the window can redraw, and the selection must
        // still be the same entry after each one.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->selectedEntries(), QList<Entry*>{selected});
    }
    QCOMPARE(slices, 20);
    // finish reports one result for every listed post.
    QCOMPARE(run.finish().size(), 60);
    QCoreApplication::processEvents();

    // The four known posts are matched by ID rather than added again: 4 known plus 56 new gives
    // 60.
    QCOMPARE(blog->entries().size(), 60);
    QCOMPARE(arranged->rowCount(), 60);
    QCOMPARE(m_window->selectedEntries(), QList<Entry*>{selected});
    // Exactly one row is selected in the view, not just one entry in the window's own list.
    QCOMPARE(m_window->entriesView()->selectionModel()->selectedRows().size(), 1);
    // Newest first, across the rows that came in every slice.
    for (int row = 1; row < arranged->rowCount(); ++row)
        QVERIFY2(arranged->itemAtRow(row - 1)->entryDate() >= arranged->itemAtRow(row)->entryDate(),
                 qPrintable(arranged->itemAtRow(row)->title()));
}

void tst_BlogController::headerShowsTheRestoredOrder_data()
{
    // Each row gives the sort descriptors to store, then the column and order the header is
    // expected to show.
    QTest::addColumn<QList<EntrySorting::Descriptor>>("stored");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    using D = EntrySorting::Descriptor;
    // With nothing stored the list is newest first, by date descending.
    QTest::newRow("nothing stored: newest first")
        << QList<D>{} << int(EntryListModel::DateColumn) << Qt::DescendingOrder;
    // Only the first descriptor decides the header; the date sort after it does not change what
    // the header shows.
    QTest::newRow("by title") << QList<D>{{"title", true}, {"entryDate", false}}
                              << int(EntryListModel::TitleColumn) << Qt::AscendingOrder;
    QTest::newRow("oldest first") << QList<D>{{"entryDate", true}}
                                  << int(EntryListModel::DateColumn) << Qt::AscendingOrder;
    QTest::newRow("by title, descending")
        << QList<D>{{"title", false}} << int(EntryListModel::TitleColumn) << Qt::DescendingOrder;
}

void tst_BlogController::headerShowsTheRestoredOrder()
{
    QFETCH(QList<EntrySorting::Descriptor>, stored);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    // The key is written only when there is something to store, so the first row starts with no
    // stored sort at all.
    if (!stored.isEmpty())
        m_defaults->setValue(QStringLiteral("entryListSorters"), EntrySorting::archive(stored));
    auto account = addAccount(QStringLiteral("Field Notes"), 1);
    listEntries(*account->blogs().first(), 4);
    make();
    const QHeaderView* header = m_window->entriesPane()->view()->horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), order);
    // The rows follow the same order the header shows.
    QCOMPARE(m_window->arrangedEntries()->sortColumn(), column);
    QCOMPARE(m_window->arrangedEntries()->sortOrder(), order);

    // A click on the other column's header moves the indicator and the order.
    const int other = column == int(EntryListModel::TitleColumn) ? int(EntryListModel::DateColumn)
                                                                 : int(EntryListModel::TitleColumn);
    // Sorting the model, not clicking the header, moves the indicator, so the header follows the
    // model.
    m_window->arrangedEntries()->sort(other, Qt::AscendingOrder);
    QCOMPARE(header->sortIndicatorSection(), other);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

void tst_BlogController::screenshots()
{
    auto account = addAccount(QStringLiteral("Field Notes (WordPress)"), 3);
    auto second = addAccount(QStringLiteral("Work blog"), 1);
    // Twelve entries are more than the ten that the drag picture lists.
    listEntries(*account->blogs()[0], 12);
    // Every row colour: a draft on the server, edited, being deleted, pages.
    const QList<EntryPtr> listed = account->blogs()[0]->entries();
    // Rows of the blog's entry list get one flag each, so every row colour shows; rows 0, 3, 7 and
    // up keep the flags from listEntries.
    for (const auto& [row, flag] :
         std::initializer_list<std::pair<int, int>>{{1, Entry::SendAsDraft},
                                                    {2, Entry::ChangedLocally},
                                                    {4, Entry::BeingDeleted},
                                                    {5, Entry::IsPage},
                                                    {6, Entry::LocalOnly | Entry::IsPage}})
        listed[row]->setFlag(flag);
    make();
    m_window->outline()->select(account->blogs()[0].get());
    // The second account is marked critical after the window starts, and its viewport is repainted
    // so the outline shows the change.
    second->setIsCritical(true);
    m_window->outline()->view()->viewport()->update();
    // The title joins the account title and the blog title with "»".
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Field Notes (WordPress) \u00BB Field Notes"));
    QTest::qWait(250); // a few turns of the wheel
    saveScreenshot(m_window.get(), QStringLiteral("mainwindow-selected-busy"));
    m_window->collapseSubview(true);
    saveScreenshot(m_window.get(), QStringLiteral("mainwindow-collapsed"));
    m_window->sidebarButton()->toggleViews();
    saveScreenshot(m_window.get(), QStringLiteral("mainwindow-sidebar-hidden"));
    m_window->entriesView()->selectAll();
    QList<int> rows;
    for (int i = 0; i < 12; ++i)
        rows.append(i);
    // Builds the picture the list would show while all twelve rows are dragged.
    const QImage picture = m_window->entriesView()->dragPicture(rows);
    // Ten titles and "and 2 more...": eleven lines of row height + 4, 8 more.
    const int rowHeight = 20;
    // Dividing by the device pixel ratio gives logical pixels: 11 × (20 + 4) + 8 = 272.
    QCOMPARE(picture.height() / picture.devicePixelRatio(), 11 * (rowHeight + 4) + 8);
    // The picture is saved only when a screenshot folder is set in the environment.
    if (!qEnvironmentVariableIsEmpty("PLUMET_SCREENSHOT_DIR"))
        picture.save(qEnvironmentVariable("PLUMET_SCREENSHOT_DIR") + QStringLiteral("/drag.png"));
    // The mark is removed so the account is not left critical after the screenshots.
    second->setIsCritical(false);
}

// The main window, its list rows and a sheet with a long title, all in a
// dark palette: every text stands out from what is behind it.
void tst_BlogController::readsInADarkPalette()
{
    // The dark palette lasts until this object goes out of scope at the end of the case.
    const DarkPaletteScope dark;
    auto account = addAccount(QStringLiteral("Field Notes (WordPress)"), 2);
    listEntries(*account->blogs()[0], 8);
    const QList<EntryPtr> listed = account->blogs()[0]->entries();
    for (const auto& [row, flag] :
         std::initializer_list<std::pair<int, int>>{{1, Entry::SendAsDraft},
                                                    {2, Entry::ChangedLocally},
                                                    {4, Entry::BeingDeleted},
                                                    {5, Entry::IsPage},
                                                    {6, Entry::LocalOnly | Entry::IsPage}})
        listed[row]->setFlag(flag);
    make();
    // Shown and waited for again before the selection, so the readability check runs on a window
    // that is on screen.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->outline()->select(account->blogs()[0].get());
    QCoreApplication::processEvents();
    PLUMET_VERIFY_READABLE(m_window.get());

    // Each row's text on its own background, laid over the list's base.
    const EntryArrayController* arranged = m_window->arrangedEntries();
    const QColor base = m_window->entriesView()->viewport()->palette().color(QPalette::Base);
    // The check below only counts if the list's base really is dark.
    QVERIFY(base.lightness() < 100);
    for (int row = 0; row < arranged->rowCount(); ++row) {
        const QModelIndex index = arranged->index(row, EntryListModel::TitleColumn);
        const QColor background = index.data(Qt::BackgroundRole).value<QColor>();
        // A row without its own foreground colour falls back to the view's text colour.
        const QVariant text = index.data(Qt::ForegroundRole);
        const QColor ink = text.isValid()
                               ? text.value<QColor>()
                               : m_window->entriesView()->palette().color(QPalette::Text);
        // The row background is composited over the list's base before the contrast is measured
        // against the text.
        const QColor ground = PaletteColors::over(background, base);
        // Each row's text must reach a contrast of at least 3.0 against that combined ground.
        QVERIFY2(
            PaletteColors::contrast(ink, ground) >= 3.0,
            qPrintable(QStringLiteral("row %1: %2 on %3").arg(row).arg(ink.name(), ground.name())));
    }
    saveScreenshot(m_window.get(), QStringLiteral("looks-main-window"));
    saveScreenGrab(m_window.get(), QStringLiteral("looks-main-window-screen"));

    // The long title checks that text which wraps in the sheet stays readable too.
    QMessageBox* sheet = cutils::makeAlert(
        QMessageBox::Warning,
        QStringLiteral("Are you sure you want to delete \"A rather long title of a post about "
                       "the garden in spring, the roses and the first tomatoes\"?"),
        QStringLiteral("This post is also stored on your blog server. Please indicate if you want "
                       "to delete the local copy or both the local and the server copies."),
        m_window.get());
    sheet->addButton(QStringLiteral("Local Copy Only"), QMessageBox::AcceptRole);
    sheet->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    PLUMET_VERIFY_READABLE(sheet);
    saveScreenshot(sheet, QStringLiteral("looks-sheet-long-title"));
    // Deleted here so the sheet does not outlive the case, although its parent window would delete
    // it later.
    delete sheet;
}

QTEST_MAIN(tst_BlogController)
#include "tst_blogcontroller.moc"
