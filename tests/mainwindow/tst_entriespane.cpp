/*
 * Drives an EntriesPane shown over a live EntryListModel of one blog with three entries. Each test
 * starts from a fresh settings file, blog and pane built in init and torn down in cleanup. The
 * draft registry and the publishing road are replaced for a test through their shared instances by
 * local recorders, and cleanup clears them again. A paint probe on the table's viewport shows when
 * a blog kept on disk starts loading compared with the first paint.
 */
#include "Account.h"
#include "Blog.h"
#include "BlogEntryStore.h"
#include "Category.h"
#include "DraftRegistry.h"
#include "EntriesPane.h"
#include "Entry.h"
#include "EntryArrayController.h"
#include "EntryDeletion.h"
#include "EntryListModel.h"
#include "RVEntriesView.h"
#include "ServerRoads.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

// The pane above the entries table and the table's commands: the category
// pop-up, the search field and its menu, publishing through an open draft,
// the permalink on the clipboard, the delete key.
namespace {

// A category as the server lists it: a category, not a tag.
CategoryPtr category(const QString& title)
{
    CategoryPtr made = Category::withTitle(title);
    made->setIsCategory(true);
    made->setIsTag(false);
    return made;
}

// Reports an open draft only for the entry in withDraft and notes what it is asked to publish and
// open; saveIfNeeded calls its continuation at once, so publishing goes ahead without waiting.
class PublishingDrafts : public DraftRegistry {
public:
    QObject* hasOpenDraft(const Entry* entry) const override
    {
        // The one draft object is handed out for that entry, so the published list can be compared
        // against its address; the cast is needed because the method is const.
        return entry == withDraft ? const_cast<QObject*>(&draft) : nullptr;
    }
    void reloadEntry(QObject*) override {}
    void openDrafts(const QList<Entry*>& entries) override { opened += entries; }
    void openDraftForEntry(Entry*, const QVariant&) override {}
    void saveIfNeeded(std::function<void()> done) override { done(); }
    void publishDraft(QObject* asked) override { published.append(asked); }
    const Entry* withDraft = nullptr;
    QObject draft;
    QList<QObject*> published;
    QList<Entry*> opened;
};

// The publishing road as the records reach it: it notes what it is asked.
class NotedRoads : public ServerRoads {
public:
    // Reports success for every entry and keeps each one asked for, in call order.
    bool publish(const EntryPtr& entry) override
    {
        asked.append(entry.get());
        return true;
    }
    QList<Entry*> asked;
};

// Notes, at a widget's first paint, what a check then says.
class FirstPaintProbe : public QObject {
public:
    // Installed on the widget itself, so it sees that widget's events before the widget handles
    // them.
    FirstPaintProbe(QWidget* widget, std::function<bool()> check)
        : m_widget(widget), m_check(std::move(check))
    {
        widget->installEventFilter(this);
    }
    std::optional<bool> said;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first paint is noted, and later paints leave said unchanged; the event is
        // handed on unfiltered, so painting goes ahead.
        if (watched == m_widget && event->type() == QEvent::Paint && !said)
            said = m_check();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_widget;
    std::function<bool()> m_check;
};

} // namespace

class tst_EntriesPane : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void categoryPopupListsTheBlogsCategories();
    void searchFieldAndItsMenu();
    void publishGoesThroughTheOpenDraft();
    void copyPermalinkWritesPlainText();
    void deleteKeyAsks();
    void selectionFollowsTheEntryNotTheRow();
    void aBlogNotReadIsReadOnceItsRowsHavePainted();

private:
    EntryPtr add(const QString& title, const QStringList& categories = {});
    int rowOf(const QString& title) const;

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<Account> m_account;
    std::shared_ptr<Blog> m_blog;
    std::unique_ptr<EntryListModel> m_entries;
    std::unique_ptr<EntriesPane> m_pane;
};

// Added straight to the blog; a pane already showing the blog lists the new row, as the selection
// test relies on.
EntryPtr tst_EntriesPane::add(const QString& title, const QStringList& categories)
{
    EntryPtr entry = Entry::create();
    entry->setTitle(title);
    if (!categories.isEmpty()) {
        CategoryList list;
        for (const QString& name : categories)
            list.append(category(name));
        entry->setCategories(list);
    }
    m_blog->addEntry(entry);
    return entry;
}

// Rows move as the arrangement sorts and filters, so tests look entries up by title each time,
// getting -1 when the title is not shown.
int tst_EntriesPane::rowOf(const QString& title) const
{
    EntryArrayController* arranged = m_pane->arranged();
    for (int row = 0; row < arranged->rowCount(); ++row) {
        if (arranged->itemAtRow(row)->title() == title)
            return row;
    }
    return -1;
}

// The counter gives each test its own settings file in the temporary directory, so a search type
// stored by one test cannot reach the next. The model gets its blog after the pane is built on it,
// and the pane is shown and exposed before any test drives it.
void tst_EntriesPane::init()
{
    static int n = 0;
    m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("%1.conf").arg(++n)));
    m_account = Account::create();
    m_blog = std::make_shared<Blog>();
    m_account->addBlog(m_blog);
    m_blog->setCategories(
        CategoryList{category(QStringLiteral("travel")), category(QStringLiteral("Kitchen"))});
    // Two entries in Kitchen and one in travel, which the category counts below rely on.
    add(QStringLiteral("Bread"), {QStringLiteral("Kitchen")});
    add(QStringLiteral("Rome"), {QStringLiteral("travel")});
    add(QStringLiteral("Soup"), {QStringLiteral("Kitchen")});
    m_entries = std::make_unique<EntryListModel>();
    m_pane = std::make_unique<EntriesPane>(m_entries.get(), nullptr, m_defaults.get());
    m_entries->setBlogs({m_blog.get()});
    m_pane->resize(600, 400);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

// The shared instances point at locals of the test that set them, gone by now, so they are cleared
// first; the pane goes before the model it was built on, then the blog and the account.
void tst_EntriesPane::cleanup()
{
    DraftRegistry::setSharedInstance(nullptr);
    ServerRoads::setSharedInstance(nullptr);
    m_pane.reset();
    m_entries.reset();
    m_blog.reset();
    m_account.reset();
}

void tst_EntriesPane::categoryPopupListsTheBlogsCategories()
{
    // The blog's categories start at item 2, after All and one more item, with Kitchen before
    // travel.
    QComboBox* popup = m_pane->categoryPopup();
    QCOMPARE(popup->count(), 4);
    QCOMPARE(popup->itemText(0), QStringLiteral("All"));
    QCOMPARE(popup->itemText(2), QStringLiteral("Kitchen"));
    QCOMPARE(popup->itemText(3), QStringLiteral("travel"));
    // Choosing Kitchen keeps Bread and Soup.
    popup->setCurrentIndex(2);
    emit popup->activated(2);
    QCOMPARE(m_pane->arranged()->rowCount(), 2);
    // The blog's list changes: the choice stays while it is there.
    m_blog->setCategories(
        CategoryList{category(QStringLiteral("Kitchen")), category(QStringLiteral("Art"))});
    QCOMPARE(popup->currentText(), QStringLiteral("Kitchen"));
    QCOMPARE(m_pane->arranged()->rowCount(), 2);
    // Once Kitchen is gone from the blog, the pop-up falls back to All and all three rows return.
    m_blog->setCategories(CategoryList{category(QStringLiteral("Art"))});
    QCOMPARE(popup->currentIndex(), 0);
    QCOMPARE(m_pane->arranged()->rowCount(), 3);
    // The first two items filter nothing.
    emit popup->activated(1);
    QCOMPARE(m_pane->arranged()->rowCount(), 3);
}

void tst_EntriesPane::searchFieldAndItsMenu()
{
    QLineEdit* field = m_pane->searchField();
    // Typed in capitals, the key still finds only Soup: the search ignores letter case.
    QTest::keyClicks(field, QStringLiteral("SO"));
    QCOMPARE(m_pane->arranged()->searchString(), QStringLiteral("SO"));
    QCOMPARE(m_pane->arranged()->rowCount(), 1);

    QMenu* menu = m_pane->searchMenu();
    const auto titles = [menu] {
        QStringList list;
        for (QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    // The menu holds the four modes, a separator and a placeholder while no search is recent.
    QCOMPARE(titles(),
             (QStringList{"All", "Title", "Contents", "Tags", "-", "No Recent Searches"}));
    QVERIFY(menu->actions().at(0)->isChecked());
    // Choosing Title sets the mode, stores 6902 under searchType and moves the check mark so only
    // Title is checked; the field's text and its cursor at 2 are left as they were.
    menu->actions().at(1)->trigger();
    QCOMPARE(m_pane->arranged()->searchMode(), int(EntryArrayController::SearchTitle));
    QCOMPARE(m_defaults->integer(QStringLiteral("searchType")), 6902);
    QVERIFY(menu->actions().at(1)->isChecked());
    QVERIFY(!menu->actions().at(0)->isChecked());
    QCOMPARE(field->cursorPosition(), 2);

    // Return keeps the search among the recent ones; one of them searches again.
    QTest::keyClick(field, Qt::Key_Return);
    // Clearing the field brings back all three rows but keeps SO among the recent searches.
    field->clear();
    QCOMPARE(m_pane->arranged()->rowCount(), 3);
    // With a recent search the menu grows a heading, the search itself at index 6, a separator and
    // Clear.
    QCOMPARE(titles(), (QStringList{"All", "Title", "Contents", "Tags", "-", "Recent Searches",
                                    "SO", "-", "Clear"}));
    // The recent item puts SO back in the field and filters again, to Soup alone.
    menu->actions().at(6)->trigger();
    QCOMPARE(field->text(), QStringLiteral("SO"));
    QCOMPARE(m_pane->arranged()->rowCount(), 1);
    // Clear, the last item, empties the recent list, and the placeholder returns.
    menu->actions().last()->trigger();
    QVERIFY(m_pane->recentSearches().isEmpty());
    QCOMPARE(titles().last(), QStringLiteral("No Recent Searches"));
}

void tst_EntriesPane::publishGoesThroughTheOpenDraft()
{
    // Both recorders live only for this test, which is why cleanup clears the shared instances.
    PublishingDrafts drafts;
    NotedRoads roads;
    DraftRegistry::setSharedInstance(&drafts);
    ServerRoads::setSharedInstance(&roads);
    Entry* bread = m_pane->arranged()->itemAtRow(rowOf(QStringLiteral("Bread")));
    Entry* soup = m_pane->arranged()->itemAtRow(rowOf(QStringLiteral("Soup")));
    // Bread has an open draft and Soup has none; both are selected, Bread first.
    drafts.withDraft = bread;
    m_pane->view()->selectRow(rowOf(QStringLiteral("Bread")));
    m_pane->view()->selectionModel()->select(
        m_pane->arranged()->index(rowOf(QStringLiteral("Soup")), 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Bread is published through its draft and Soup straight through the road, each once.
    m_pane->publish();
    QCOMPARE(drafts.published, QList<QObject*>{&drafts.draft});
    QCOMPARE(roads.asked, QList<Entry*>{soup});

    // An entry being deleted is not published, and the user hears why.
    soup->addFlag(Entry::BeingDeleted);
    // With its draft gone Bread now takes the road, as Soup did before, so the noted list reaches
    // two.
    drafts.withDraft = nullptr;
    m_pane->publish();
    QCOMPARE(roads.asked.size(), 2); // Bread only
    auto* alert = m_pane->findChild<QMessageBox*>();
    QVERIFY(alert);
    QVERIFY(
        alert->informativeText().contains(QStringLiteral("\u201CSoup\u201D is being deleted.")));

    // The deletion flag does not stop opening: both selected entries are handed to the registry.
    m_pane->openSelected();
    QCOMPARE(drafts.opened.size(), 2);
}

void tst_EntriesPane::copyPermalinkWritesPlainText()
{
    // The command is off while the entry has no permalink and comes on once one is set, without
    // selecting again.
    Entry* rome = m_pane->arranged()->itemAtRow(rowOf(QStringLiteral("Rome")));
    m_pane->view()->selectRow(rowOf(QStringLiteral("Rome")));
    QVERIFY(!m_pane->canCopyPermalink());
    rome->setPermaLink(QStringLiteral("http://example.org/rome"));
    QVERIFY(m_pane->canCopyPermalink());
    // Clearing first means the compare proves copyPermalink wrote the text.
    QApplication::clipboard()->clear();
    m_pane->copyPermalink();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://example.org/rome"));
}

void tst_EntriesPane::deleteKeyAsks()
{
    // The view needs focus for the key to reach it; the question names the selected entry, and
    // rejecting it leaves all three entries.
    m_pane->view()->selectRow(0);
    m_pane->view()->setFocus();
    QTest::keyClick(m_pane->view(), Qt::Key_Delete);
    QMessageBox* sheet = m_pane->deletion()->sheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->text(), QStringLiteral("Are you sure you want to delete \"%1\"?")
                                .arg(m_pane->selectedEntries().first()->title()));
    sheet->reject();
    QCOMPARE(m_blog->entries().size(), 3);
}

void tst_EntriesPane::selectionFollowsTheEntryNotTheRow()
{
    // The spy counts selectionChanged: one for selecting Rome, none while rows shift around it,
    // one more when the search hides it.
    QSignalSpy changed(m_pane.get(), &EntriesPane::selectionChanged);
    m_pane->view()->selectRow(rowOf(QStringLiteral("Rome")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_pane->currentEntry()->title(), QStringLiteral("Rome"));
    // New entries above it and a removed one: still Rome, and no news of a change.
    add(QStringLiteral("Apple"));
    m_blog->removeEntry(m_pane->arranged()->itemAtRow(rowOf(QStringLiteral("Bread"))));
    QCOMPARE(m_pane->currentEntry()->title(), QStringLiteral("Rome"));
    QCOMPARE(m_pane->selectedEntries().size(), 1);
    QCOMPARE(changed.count(), 1);
    // Searched away: nothing is selected any more.
    m_pane->searchField()->setText(QStringLiteral("apple"));
    QVERIFY(!m_pane->currentEntry());
    QCOMPARE(changed.count(), 2);
}

// A blog not read yet is listed from its index; its records, made on this
// thread, are begun only once the list has painted those rows.
void tst_EntriesPane::aBlogNotReadIsReadOnceItsRowsHavePainted()
{
    // The blog is written in its own scope, saved and flushed, and dropped before a second blog
    // with the same ID is made to read it back.
    const QString id = QStringLiteral("indexed");
    {
        Blog written;
        written.setUniqueID(id);
        written.setAccount(m_account.get());
        for (int i = 0; i < 20; ++i) {
            EntryPtr entry = Entry::create();
            entry->setTitle(QStringLiteral("Stored %1").arg(i));
            written.addEntry(entry);
        }
        QVERIFY(written.save());
        QVERIFY(written.flush());
    }
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(id);
    blog->setAccount(m_account.get());
    // deferLoad leaves the entries unread; the model then lists twenty light rows from the stored
    // index before any record is loaded.
    blog->deferLoad();
    // As at a start: the list is filled, then its window shows.
    m_pane->hide();
    FirstPaintProbe probe(m_pane->view()->viewport(),
                          [&blog] { return blog->store().isLoading() || blog->isLoaded(); });
    m_entries->setBlogs({blog.get()});
    QCOMPARE(m_entries->rowCount(), 20);
    QVERIFY(m_entries->isLightRow(0));
    m_pane->show();
    QTRY_VERIFY(blog->isLoaded());
    QVERIFY(probe.said.has_value());
    QVERIFY(!*probe.said);
    QCOMPARE(m_pane->arranged()->rowCount(), 20);
    // The model lets go of the local blog before the blog is destroyed at the end of the test.
    m_entries->setBlogs({});
}

QTEST_MAIN(tst_EntriesPane)
#include "tst_entriespane.moc"
