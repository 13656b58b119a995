/*
 * Runs an EntryArrayController over an EntryListModel of one blog, with a QAbstractItemModelTester
 * checking every change the controller signals. init fills the blog with four entries whose
 * titles, bodies, extended texts, summaries, keywords, categories and tags let each search mode
 * and filter find a known subset. Searches are checked by testing each entry's texts and, after
 * indexAnew builds it, by the text index. The index is also checked while texts are released to
 * their files, while a blog is read in the background, and across switches between blogs. Sorting,
 * stored search types, row colours, drag data and counts are checked against fixed tables.
 */
#include "Account.h"
#include "Blog.h"
#include "Category.h"
#include "DraftItemDrop.h"
#include "Entry.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "PreferenceNews.h"
#include "StringExtensions.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The entries table's arrangement: the category filter, the search modes,
// the order, the row colours and the drag, over a blog whose entries are
// made for the cases.
class tst_EntryArrayController : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void categoryFilter_data();
    void categoryFilter();
    void search_data();
    void search();
    void typingNarrowsAndDeletingWidens();
    void indexedSearch_data();
    void indexedSearch();
    void indexedSearchFollowsChangedAddedAndRemovedEntries();
    void indexedSearchSeesEntriesChangedBetweenKeys();
    void manyRowsSearchedBeforeTheirIndex_data();
    void manyRowsSearchedBeforeTheirIndex();
    void blogShownAgainIsSearchedByItsKeptIndex();
    void blogReadInTheBackgroundIsSearchedAsItsIndexComes();
    void searchWithTextsLetGo_data();
    void searchWithTextsLetGo();
    void manyRunsOfRowsChangeAtOnceKeepingTheSelection();
    void storedSearchType_data();
    void storedSearchType();
    void sorting_data();
    void sorting();
    void headerClickPutsItsKeyFirst();
    void selectionSurvivesFilteringAndNewEntries();
    void rowColoursFromFlags_data();
    void rowColoursFromFlags();
    void dragCarriesPayloadAddressAndTitle();
    void rowsOutsideAndCounts();

private:
    // Categories and tags share the entry's one category list, told apart by their flags; an entry
    // given neither is left with the categories it was created with.
    EntryPtr add(const QString& title, const QString& body = {}, const QStringList& categories = {},
                 const QStringList& tags = {});
    QStringList arrangedTitles() const;
    // Lists the blog anew and waits until its texts are indexed.
    void indexAnew();

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<Account> m_account;
    std::shared_ptr<Blog> m_blog;
    std::unique_ptr<EntryListModel> m_entries;
    std::unique_ptr<EntryArrayController> m_arranged;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

EntryPtr tst_EntryArrayController::add(const QString& title, const QString& body,
                                       const QStringList& categories, const QStringList& tags)
{
    EntryPtr entry = Entry::create();
    entry->setTitle(title);
    entry->setBody(body);
    CategoryList list;
    for (const QString& name : categories) {
        CategoryPtr category = Category::withTitle(name);
        category->setIsCategory(true);
        category->setIsTag(false);
        list.append(category);
    }
    for (const QString& name : tags) {
        CategoryPtr tag = Category::withTitle(name);
        tag->setIsTag(true);
        tag->setIsCategory(false);
        list.append(tag);
    }
    if (!list.isEmpty())
        entry->setCategories(list);
    m_blog->addEntry(entry);
    return entry;
}

// Titles in table order, the form most compares below use.
QStringList tst_EntryArrayController::arrangedTitles() const
{
    QStringList titles;
    for (int row = 0; row < m_arranged->rowCount(); ++row)
        titles << m_arranged->itemAtRow(row)->title();
    return titles;
}

// A fresh settings file per test keeps a stored search type from leaking. The blog's ID 7 comes
// back as the key of the drag data. The tester is attached before any entry is added, so the
// additions are checked as well.
void tst_EntryArrayController::init()
{
    static int n = 0;
    m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("%1.conf").arg(++n)));
    m_account = Account::create();
    m_blog = std::make_shared<Blog>();
    m_blog->setUniqueID(QStringLiteral("7"));
    m_account->addBlog(m_blog);
    m_entries = std::make_unique<EntryListModel>();
    m_entries->setBlogs({m_blog.get()});
    m_arranged = std::make_unique<EntryArrayController>(m_entries.get(), nullptr, m_defaults.get());
    // By title, so that the tables below read in order.
    m_arranged->setSortDescriptors({{QStringLiteral("title"), true}});
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_arranged.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Bread has a Kitchen category and a baking tag. Garden is in Outside and Kitchen and has
    // keywords. River walk has no categories but has an extended text and a summary. kitchen sink
    // is in a lower-case kitchen category.
    add(QStringLiteral("Bread"), QStringLiteral("<p>Sourdough starter notes</p>"),
        {QStringLiteral("Kitchen")}, {QStringLiteral("baking")});
    EntryPtr garden = add(QStringLiteral("Garden"), QStringLiteral("<p>Tomatoes and beans</p>"),
                          {QStringLiteral("Outside"), QStringLiteral("Kitchen")});
    garden->setKeywords(QStringLiteral("vegetables, summer"));
    EntryPtr river = add(QStringLiteral("River walk"), QStringLiteral("<p>Herons</p>"));
    river->setExtended(QStringLiteral("The BRIDGE at dusk"));
    river->setSummary(QStringLiteral("A short walk"));
    add(QStringLiteral("kitchen sink"), QStringLiteral("<p>plumbing</p>"),
        {QStringLiteral("kitchen")});
}

// The tester goes first, as it watches the controller, and the controller before the model beneath
// it.
void tst_EntryArrayController::cleanup()
{
    m_tester.reset();
    m_arranged.reset();
    m_entries.reset();
    m_blog.reset();
    m_account.reset();
}

void tst_EntryArrayController::categoryFilter_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("titles");
    // An empty filter shows every entry; titles sort ignoring letter case, so kitchen sink falls
    // between Garden and River walk.
    QTest::newRow("none") << QString()
                          << QStringList{"Bread", "Garden", "kitchen sink", "River walk"};
    // Exactly that title: letter case counts, entries without categories go.
    QTest::newRow("exact") << "Kitchen" << QStringList{"Bread", "Garden"};
    QTest::newRow("other case") << "kitchen" << QStringList{"kitchen sink"};
    QTest::newRow("second category") << "Outside" << QStringList{"Garden"};
    // A tag is matched by the filter as a category is.
    QTest::newRow("a tag") << "baking" << QStringList{"Bread"};
    QTest::newRow("unknown") << "Nowhere" << QStringList{};
}

void tst_EntryArrayController::categoryFilter()
{
    QFETCH(QString, category);
    QFETCH(QStringList, titles);
    m_arranged->setCategoryFilter(category);
    QCOMPARE(arrangedTitles(), titles);
}

// Each row is a search mode, the typed text and the titles expected before the Kitchen filter is
// added in search.
void tst_EntryArrayController::search_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    const int all = EntryArrayController::SearchAll;
    const int title = EntryArrayController::SearchTitle;
    const int contents = EntryArrayController::SearchContents;
    const int tags = EntryArrayController::SearchTags;
    QTest::newRow("empty shows all")
        << all << "" << QStringList{"Bread", "Garden", "kitchen sink", "River walk"};
    // Capitals find the word in lower case inside a longer one.
    QTest::newRow("capitals in a word") << all << "DOUGH" << QStringList{"Bread"};
    // All reads title, extended text and keywords here, and body and summary as well, as
    // typingNarrowsAndDeletingWidens shows.
    QTest::newRow("all: title") << all << "walk" << QStringList{"River walk"};
    QTest::newRow("all: extended") << all << "bridge" << QStringList{"River walk"};
    QTest::newRow("all: keywords") << all << "summer" << QStringList{"Garden"};
    // Markup is searched as text, so <p> finds every body.
    QTest::newRow("all: markup is text")
        << all << "<p>" << QStringList{"Bread", "Garden", "kitchen sink", "River walk"};
    // The title mode never looks at the body.
    QTest::newRow("title: body only") << title << "herons" << QStringList{};
    // Title mode matches the lower-case title kitchen sink, not Bread's Kitchen category.
    QTest::newRow("title") << title << "KITCHEN" << QStringList{"kitchen sink"};
    // Contents reads the summary and the body but not the title.
    QTest::newRow("contents: title only") << contents << "garden" << QStringList{};
    QTest::newRow("contents: summary") << contents << "short" << QStringList{"River walk"};
    QTest::newRow("contents: body") << contents << "plumb" << QStringList{"kitchen sink"};
    // Tags mode reads tags and keywords, by part of a word, but not categories or the body.
    QTest::newRow("tags: a tag") << tags << "bak" << QStringList{"Bread"};
    QTest::newRow("tags: keywords") << tags << "vegetables" << QStringList{"Garden"};
    QTest::newRow("tags: not the body") << tags << "sourdough" << QStringList{};
    QTest::newRow("tags: not the categories") << tags << "outside" << QStringList{};
}

// The same rows run after indexing and with texts released; this helper sets the Kitchen filter
// and leaves it on for whoever calls it next.
void tst_EntryArrayController::search()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    m_arranged->setSearchMode(mode);
    m_arranged->setSearchString(text);
    QCOMPARE(arrangedTitles(), titles);
    // The category filter applies first.
    m_arranged->setCategoryFilter(QStringLiteral("Kitchen"));
    // Only Bread and Garden are in Kitchen, so the expected rows are the search's rows cut to
    // those two.
    QStringList both;
    for (const QString& t : titles) {
        if (t == QLatin1String("Bread") || t == QLatin1String("Garden"))
            both << t;
    }
    QCOMPARE(arrangedTitles(), both);
}

void tst_EntryArrayController::typingNarrowsAndDeletingWidens()
{
    // Forty more entries give bodies such as body 14 and body 140, so longer keys narrow the same
    // rows and shorter ones widen them again.
    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("Note %1").arg(i), QStringLiteral("body %1 of the notes").arg(i * 7));
    // The expected rows come from scanning every entry's lower-cased texts; both lists are sorted
    // the same way because the controller's title order puts numbers in value order.
    const auto expected = [this](const QString& text) {
        QStringList titles;
        for (const EntryPtr& entry : m_blog->entries()) {
            const QString needle = text.toLower();
            if (entry->title().toLower().contains(needle) ||
                entry->body().toLower().contains(needle) ||
                entry->extended().toLower().contains(needle) ||
                entry->summary().toLower().contains(needle) ||
                entry->keywords().toLower().contains(needle))
                titles << entry->title();
        }
        titles.sort(Qt::CaseInsensitive);
        return titles;
    };
    const auto sorted = [this] {
        QStringList titles = arrangedTitles();
        titles.sort(Qt::CaseInsensitive);
        return titles;
    };
    // The keys grow, shrink back to empty, lose letters from the front, and end on one found
    // nowhere.
    for (const char* typed : {"b", "bo", "bod", "body", "body 1", "body 14", "body 1", "bo", "",
                              "no", "note 3", "ote 3", "e 3", "x"}) {
        m_arranged->setSearchString(QString::fromLatin1(typed));
        QCOMPARE(sorted(), expected(QString::fromLatin1(typed)));
    }
    // An entry changed while a search is on is tested again.
    m_arranged->setSearchString(QStringLiteral("herons"));
    QCOMPARE(arrangedTitles(), QStringList{"River walk"});
    // Bread was added first, so its new body makes it match herons without a new key.
    m_blog->entries().first()->setBody(QStringLiteral("Two herons"));
    QCOMPARE(arrangedTitles(), (QStringList{"Bread", "River walk"}));
}

// Listing the blog again starts a new index; the spy exists before that, so the signal cannot be
// missed.
void tst_EntryArrayController::indexAnew()
{
    QSignalSpy indexed(m_arranged.get(), &EntryArrayController::searchIndexed);
    m_entries->setBlogs({m_blog.get()});
    QVERIFY(indexed.wait());
    QVERIFY(m_arranged->isSearchIndexed());
}

void tst_EntryArrayController::indexedSearch_data()
{
    // The indexed search answers the very table the scan does.
    search_data();
}

// The index answers as the test of each text does.
void tst_EntryArrayController::indexedSearch()
{
    indexAnew();
    search();
}

void tst_EntryArrayController::searchWithTextsLetGo_data()
{
    search_data();
}

// Bodies and extended texts let go (read back from their files when used)
// give the same rows, indexed and tested one by one; the index reads them
// from the files without bringing them back into the entries.
void tst_EntryArrayController::searchWithTextsLetGo()
{
    // Saved and flushed, every text is on disk, so all four entries can release theirs.
    QVERIFY(m_blog->save());
    QVERIFY(m_blog->flush());
    QCOMPARE(m_blog->loading().releaseTexts(), 4);
    indexAnew();
    for (const EntryPtr& entry : m_blog->entries())
        QVERIFY(!entry->textsLoaded());
    search();
    for (const EntryPtr& entry : m_blog->entries())
        QVERIFY(!entry->textsLoaded());
    // Changed since the index was made, the entries are tested one by one:
    // their texts are read back for it when the mode reads them.
    for (const EntryPtr& entry : m_blog->entries())
        entry->setKeywords(entry->keywords());
    // The earlier search left the Kitchen filter on, and search expects none at its start.
    m_arranged->setCategoryFilter(QString());
    m_arranged->setSearchString(QString());
    search();
    // Only modes that read bodies, with a key to look for, must have read every entry's texts
    // back.
    QFETCH(int, mode);
    QFETCH(QString, text);
    if (!text.isEmpty() &&
        (mode == EntryArrayController::SearchAll || mode == EntryArrayController::SearchContents)) {
        for (const EntryPtr& entry : m_blog->entries())
            QVERIFY(entry->textsLoaded());
    }
}

void tst_EntryArrayController::indexedSearchFollowsChangedAddedAndRemovedEntries()
{
    indexAnew();
    m_arranged->setSearchString(QStringLiteral("herons"));
    QCOMPARE(arrangedTitles(), QStringList{"River walk"});
    // What the index holds of an entry counts no more once it changed.
    EntryPtr bread = m_blog->entryWithID(m_blog->entries().first()->uniqueID());
    bread->setBody(QStringLiteral("Two herons"));
    QCOMPARE(arrangedTitles(), (QStringList{"Bread", "River walk"}));
    // River walk loses its extended text and its Herons body, so it no longer matches.
    m_blog->entries().at(2)->setExtended(QString());
    m_blog->entries().at(2)->setBody(QStringLiteral("<p>Egrets</p>"));
    QCOMPARE(arrangedTitles(), QStringList{"Bread"});
    // An entry the index never saw is tested as it is.
    add(QStringLiteral("Heronry"), QStringLiteral("<p>Nests and herons</p>"));
    QCOMPARE(arrangedTitles(), (QStringList{"Bread", "Heronry"}));
    // Bread leaves the blog, its file kept, and so leaves the rows.
    m_blog->removeEntryKeepingFile(bread.get());
    QCOMPARE(arrangedTitles(), QStringList{"Heronry"});
    // A new key unrelated to the last still finds Heronry, which the index never held.
    m_arranged->setSearchString(QStringLiteral("nests"));
    QCOMPARE(arrangedTitles(), QStringList{"Heronry"});
}

// The index's answer for each row is checked against its entry once and
// kept for the keys that follow: an entry changed between two keys, its row
// in place, is tested as it is now at the next key, whether it widens or
// narrows the search.
void tst_EntryArrayController::indexedSearchSeesEntriesChangedBetweenKeys()
{
    indexAnew();
    m_arranged->setSearchString(QStringLiteral("herons"));
    QCOMPARE(arrangedTitles(), QStringList{"River walk"});
    EntryPtr garden = m_blog->entries().at(1);
    QCOMPARE(garden->title(), QStringLiteral("Garden"));
    // Garden did not match herons; its new body makes it match heron, a wider key.
    garden->setBody(QStringLiteral("<p>Herons nesting</p>"));
    m_arranged->setSearchString(QStringLiteral("heron"));
    QCOMPARE(arrangedTitles(), (QStringList{"Garden", "River walk"}));
    // herons n narrows: River walk's Herons is followed by markup, so only Garden's Herons nesting
    // matches.
    m_arranged->setSearchString(QStringLiteral("herons n"));
    QCOMPARE(arrangedTitles(), QStringList{"Garden"});
    // Garden's old body held Tomatoes and beans; its new one only Tomatoes, so tomatoes and finds
    // nothing, while the index stays in use.
    garden->setBody(QStringLiteral("<p>Tomatoes</p>"));
    m_arranged->setSearchString(QStringLiteral("tomato"));
    QCOMPARE(arrangedTitles(), QStringList{"Garden"});
    m_arranged->setSearchString(QStringLiteral("tomatoes and"));
    QCOMPARE(arrangedTitles(), QStringList{});
    QVERIFY(m_arranged->isSearchIndexed());
}

// One row lists a big blog with no index anywhere; the other first indexes the small blog, so an
// index exists that belongs to another list.
void tst_EntryArrayController::manyRowsSearchedBeforeTheirIndex_data()
{
    QTest::addColumn<bool>("otherListIndexed");
    QTest::newRow("no index yet") << false;
    // The index of the list shown before answers for none of these rows.
    QTest::newRow("the index of another list") << true;
}

// A blog of thousands of entries just listed, its texts not indexed yet:
// the rows are tested on several threads, and each search keeps exactly the
// rows the test of each lower-cased text keeps, letters of every kind.
void tst_EntryArrayController::manyRowsSearchedBeforeTheirIndex()
{
    QFETCH(bool, otherListIndexed);
    if (otherListIndexed)
        indexAnew();
    // Five thousand entries mixing words whose lower case changes their form: a dotted capital I,
    // an accented capital, an emoji, Greek capitals and a sharp s.
    auto big = std::make_shared<Blog>();
    big->setUniqueID(QStringLiteral("8"));
    m_account->addBlog(big);
    const QStringList words{"Garden", "İstanbul", "CAFÉ", "🌱 seeds", "river", "ΣΟΦΙΑ", "straße"};
    QList<EntryPtr> entries;
    for (int i = 0; i < 5000; ++i) {
        EntryPtr entry = Entry::create();
        entry->setTitle(QStringLiteral("Post %1").arg(i));
        // Each body joins the word picked by i and the one picked by i divided by 7; every third
        // entry gets an extended text in capitals, every fifth keywords from walk 0 to walk 10.
        entry->setBody(QStringLiteral("<p>%1 and %2</p>")
                           .arg(words[i % words.size()], words[(i / 7) % words.size()]));
        if (i % 3 == 0)
            entry->setExtended(words[(i / 3) % words.size()].toUpper());
        if (i % 5 == 0)
            entry->setKeywords(QStringLiteral("walk %1").arg(i % 11));
        entries.append(entry);
    }
    big->setEntries(entries);
    m_entries->setBlogs({big.get()});
    // Right after listing, the big blog has no index of its own; when another list was indexed
    // this flag is not checked.
    QVERIFY(!m_arranged->isSearchIndexed() || otherListIndexed);
    // Counts entries whose lower-cased title, body, extended text or keywords contain the
    // lower-cased key; no summaries are set, so these four texts are all there is to read.
    const auto expected = [&](const QString& text) {
        const QString needle = text.toLower();
        int kept = 0;
        for (const EntryPtr& entry : entries) {
            kept += entry->title().toLower().contains(needle) ||
                    entry->body().toLower().contains(needle) ||
                    entry->extended().toLower().contains(needle) ||
                    entry->keywords().toLower().contains(needle);
        }
        return kept;
    };
    // STRASSE lowers to strasse, which straße does not contain, so the search must not fold the
    // sharp s either; istanbul is tried with and without a combining dot.
    for (const QString& typed :
         {QStringLiteral("g"), QStringLiteral("garden"), QStringLiteral("gard"), QString(),
          QStringLiteral("istanbul"), QString::fromUtf8("i̇stanbul"), QStringLiteral("café"),
          QString::fromUtf8("🌱 seeds"), QStringLiteral("σοφια"), QStringLiteral("STRASSE"),
          QStringLiteral("post 4999"), QStringLiteral("walk 10"), QStringLiteral("nowhere")}) {
        m_arranged->setSearchString(typed);
        QCOMPARE(m_arranged->rowCount(), expected(typed));
    }
    for (int row = 0; row < m_arranged->rowCount(); ++row)
        QVERIFY(m_arranged->itemAtRow(row)->keywords().startsWith(QLatin1String("walk 10")));
}

// A blog shown again, its texts let go while another blog was shown, is
// searched at once by the index made when it was shown before: its texts are
// not read back one by one, and no index is made anew.
void tst_EntryArrayController::blogShownAgainIsSearchedByItsKeptIndex()
{
    // Saved and flushed so its texts can be released later, then indexed while shown.
    QVERIFY(m_blog->save());
    QVERIFY(m_blog->flush());
    indexAnew();
    auto other = std::make_shared<Blog>();
    other->setUniqueID(QStringLiteral("9"));
    m_account->addBlog(other);
    EntryPtr note = Entry::create();
    note->setTitle(QStringLiteral("Herons elsewhere"));
    other->addEntry(note);
    // The other blog gets an index of its own before it is searched.
    QSignalSpy indexed(m_arranged.get(), &EntryArrayController::searchIndexed);
    m_entries->setBlogs({other.get()});
    QVERIFY(indexed.wait());
    m_arranged->setSearchString(QStringLiteral("herons"));
    QCOMPARE(arrangedTitles(), QStringList{"Herons elsewhere"});

    // With its texts released, m_blog is shown again; the key herons is still set and answers at
    // once.
    QCOMPARE(m_blog->loading().releaseTexts(), 4);
    m_entries->setBlogs({m_blog.get()});
    QCOMPARE(arrangedTitles(), QStringList{"River walk"});
    m_arranged->setSearchString(QStringLiteral("bridge at"));
    QCOMPARE(arrangedTitles(), QStringList{"River walk"});
    for (const EntryPtr& entry : m_blog->entries())
        QVERIFY(!entry->textsLoaded());
    // No new index is made: the signal stays silent for 300 ms.
    QVERIFY(!indexed.wait(300));
    // The other blog's index is kept as well.
    m_entries->setBlogs({other.get()});
    // Back on the other blog, its note does not contain bridge at, and elsewhere finds it.
    QCOMPARE(arrangedTitles(), QStringList{});
    m_arranged->setSearchString(QStringLiteral("elsewhere"));
    QCOMPARE(arrangedTitles(), QStringList{"Herons elsewhere"});
}

// A blog listed from its light index and read in the background: its index
// is made in pieces as its entries are read; searched as soon as it is read,
// and again once the whole index is there, it answers as the scan does, for
// the entries of the first pieces and those read after alike.
void tst_EntryArrayController::blogReadInTheBackgroundIsSearchedAsItsIndexComes()
{
    constexpr int count = 4200; // more than one piece of the index
    // Written in full, then read back by a second blog with the same ID whose load is deferred.
    auto written = std::make_shared<Blog>();
    written->setUniqueID(QStringLiteral("read"));
    written->setAccount(m_account.get());
    for (int i = 0; i < count; ++i) {
        EntryPtr entry = Entry::create();
        entry->setTitle(QStringLiteral("Stored %1").arg(i));
        // Every seventh entry from 0 has a Heron body: 0, 7, up to 4193, which makes (4200 + 6) /
        // 7 = 600 rows.
        entry->setBody(i % 7 ? QStringLiteral("<p>walk</p>") : QStringLiteral("<p>Heron</p>"));
        written->addEntry(entry);
    }
    QVERIFY(written->save());
    QVERIFY(written->flush());
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("read"));
    blog->setAccount(m_account.get());
    blog->deferLoad();

    QSignalSpy loaded(m_entries.get(), &EntryListModel::rowsLoaded);
    QSignalSpy indexed(m_arranged.get(), &EntryArrayController::searchIndexed);
    // Rows come at once from the light index, before the entries are read; rowsLoaded marks the
    // read finishing.
    m_entries->setBlogs({blog.get()});
    QCOMPARE(m_arranged->rowCount(), count);
    QVERIFY(loaded.wait());
    // stored 419 finds 419 and 4190 to 4199; h appears only in the Heron bodies, so it finds the
    // same 600 as HERON; the empty key shows every row.
    const auto check = [this] {
        m_arranged->setSearchString(QStringLiteral("stored 4150"));
        QCOMPARE(arrangedTitles(), QStringList{"Stored 4150"});
        m_arranged->setSearchString(QStringLiteral("stored 419"));
        QCOMPARE(m_arranged->rowCount(), 11); // 419, 4190–4199
        m_arranged->setSearchString(QStringLiteral("HERON"));
        QCOMPARE(m_arranged->rowCount(), (count + 6) / 7);
        m_arranged->setSearchString(QStringLiteral("h"));
        QCOMPARE(m_arranged->rowCount(), (count + 6) / 7);
        m_arranged->setSearchString(QString());
        QCOMPARE(m_arranged->rowCount(), count);
    };
    check();
    // The index may already be finished, so a signal already caught counts; otherwise the test
    // waits for it.
    QVERIFY(indexed.count() > 0 || indexed.wait());
    QVERIFY(m_arranged->isSearchIndexed());
    check();
}

// A search that keeps every other row changes the table in one step; the
// selected rows it keeps stay selected, the others are let go.
void tst_EntryArrayController::manyRunsOfRowsChangeAtOnceKeepingTheSelection()
{
    // Sixty rows, Row 00 to Row 59, with odd and even bodies in turn; with init's four the table
    // holds 64.
    for (int i = 0; i < 60; ++i)
        add(QStringLiteral("Row %1").arg(i, 2, 10, QLatin1Char('0')),
            i % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
    indexAnew();
    QItemSelectionModel selection(m_arranged.get());
    // Entries 4 and 5 are Row 00 and Row 01, the first two added after init's four.
    for (const int row : {m_arranged->rowOfEntry(m_blog->entries().at(4).get()),
                          m_arranged->rowOfEntry(m_blog->entries().at(5).get())})
        selection.select(m_arranged->index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // One layoutChanged for the whole search, not a removal per run of rows.
    QSignalSpy layouts(m_arranged.get(), &QAbstractItemModel::layoutChanged);
    m_arranged->setSearchString(QStringLiteral("odd"));
    QCOMPARE(layouts.count(), 1);
    QStringList odd;
    for (int i = 1; i < 60; i += 2)
        odd << QStringLiteral("Row %1").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(arrangedTitles(), odd);
    // Row 01 matches odd and stays selected; Row 00 is let go and stays unselected when the search
    // is cleared.
    QCOMPARE(selection.selectedRows().size(), 1);
    QCOMPARE(m_arranged->itemAtRow(selection.selectedRows().first().row())->title(),
             QStringLiteral("Row 01"));
    m_arranged->setSearchString(QString());
    QCOMPARE(m_arranged->rowCount(), 64);
    QCOMPARE(selection.selectedRows().size(), 1);
}

void tst_EntryArrayController::storedSearchType_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("mode");
    // 6903 gives Contents and 6904 Tags, and choosing Title stores 6902; nothing stored, 0, 6899
    // and 7000 all fall back to All.
    QTest::newRow("none") << QVariant() << int(EntryArrayController::SearchAll);
    QTest::newRow("0") << QVariant(0) << int(EntryArrayController::SearchAll);
    QTest::newRow("6899") << QVariant(6899) << int(EntryArrayController::SearchAll);
    QTest::newRow("6903") << QVariant(6903) << int(EntryArrayController::SearchContents);
    // A string holding the number is read as that number.
    QTest::newRow("6904 as text") << QVariant(QStringLiteral("6904"))
                                  << int(EntryArrayController::SearchTags);
    QTest::newRow("7000") << QVariant(7000) << int(EntryArrayController::SearchAll);
}

void tst_EntryArrayController::storedSearchType()
{
    QFETCH(QVariant, stored);
    QFETCH(int, mode);
    if (stored.isValid())
        m_defaults->setValue(QStringLiteral("searchType"), stored);
    // A new controller reads the stored type when built, and a mode set on it is written back to
    // the same settings.
    EntryArrayController arranged(m_entries.get(), nullptr, m_defaults.get());
    QCOMPARE(arranged.searchMode(), mode);
    arranged.setSearchMode(EntryArrayController::SearchTitle);
    QCOMPARE(m_defaults->integer(QStringLiteral("searchType")), 6902);
}

void tst_EntryArrayController::sorting_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("order");
    // Numbers by value, letter case ignored.
    QTest::newRow("titles") << "title" << true
                            << QStringList{"Post 10", "post 9", "Post 1", "apple", "Zebra"}
                            << QStringList{"apple", "Post 1", "post 9", "Post 10", "Zebra"};
    // Descending, letter case still ignored: c, b, A.
    QTest::newRow("titles descending")
        << "title" << false << QStringList{"b", "A", "c"} << QStringList{"c", "b", "A"};
    // Identifiers that are numbers sort by value, and before the letters.
    QTest::newRow("identifiers") << "uniqueID" << true << QStringList{"100", "20", "3", "ab"}
                                 << QStringList{"3", "20", "100", "ab"};
    QTest::newRow("dates descending")
        << "entryDate" << false << QStringList{"2020-01-02", "2021-05-01", "2019-12-31"}
        << QStringList{"2021-05-01", "2020-01-02", "2019-12-31"};
}

void tst_EntryArrayController::sorting()
{
    QFETCH(QString, key);
    QFETCH(bool, ascending);
    QFETCH(QStringList, values);
    QFETCH(QStringList, order);
    // The blog is emptied and given one entry per value; each gets the value as title so rows can
    // be named, and as ID or date only for that key.
    m_blog->setEntries({});
    for (const QString& value : values) {
        EntryPtr entry = Entry::create();
        entry->setTitle(value);
        if (key == QLatin1String("uniqueID"))
            entry->setUniqueID(value);
        if (key == QLatin1String("entryDate"))
            entry->setEntryDate(QDateTime(QDate::fromString(value, Qt::ISODate), QTime(12, 0)));
        m_blog->addEntry(entry);
    }
    m_arranged->setSortDescriptors({{key, ascending}});
    QCOMPARE(arrangedTitles(), order);
    // An entry that changes moves to its place.
    m_arranged->itemAtRow(0)->setTitle(QStringLiteral("zzz"));
    if (key == QLatin1String("title"))
        QCOMPARE(arrangedTitles().indexOf(QStringLiteral("zzz")), ascending ? order.size() - 1 : 0);
    // So does one whose date changes, long before the others.
    if (key == QLatin1String("entryDate")) {
        // Row 0 is the one renamed zzz; a date in 1990 puts it last in this descending order.
        m_arranged->itemAtRow(0)->setEntryDate(QDateTime(QDate(1990, 1, 1), QTime(12, 0)));
        QCOMPARE(arrangedTitles().indexOf(QStringLiteral("zzz")), ascending ? 0 : order.size() - 1);
    }
}

void tst_EntryArrayController::headerClickPutsItsKeyFirst()
{
    // A header click on the title column puts title first, descending; the list still holds three
    // keys, entryDate next, and sortColumn and sortOrder report the click.
    m_arranged->setSortDescriptors(EntrySorting::defaults());
    m_arranged->sort(EntryListModel::TitleColumn, Qt::DescendingOrder);
    const auto descriptors = m_arranged->sortDescriptors();
    QCOMPARE(descriptors.size(), 3);
    QCOMPARE(descriptors.first(), (EntrySorting::Descriptor{QStringLiteral("title"), false}));
    QCOMPARE(descriptors.at(1).key, QStringLiteral("entryDate"));
    QCOMPARE(m_arranged->sortColumn(), int(EntryListModel::TitleColumn));
    QCOMPARE(m_arranged->sortOrder(), Qt::DescendingOrder);
    // Descending, letter case ignored: River walk, kitchen sink, Garden, Bread.
    QCOMPARE(arrangedTitles(), (QStringList{"River walk", "kitchen sink", "Garden", "Bread"}));
}

void tst_EntryArrayController::selectionSurvivesFilteringAndNewEntries()
{
    QItemSelectionModel selection(m_arranged.get());
    const int garden = arrangedTitles().indexOf(QStringLiteral("Garden"));
    selection.select(m_arranged->index(garden, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto selectedTitles = [&] {
        QStringList titles;
        for (const QModelIndex& row : selection.selectedRows())
            titles << m_arranged->itemAtRow(row.row())->title();
        return titles;
    };
    add(QStringLiteral("Apple"));    // lands before it
    add(QStringLiteral("Zucchini")); // after it
    // The two new rows and Bread's removal all shift Garden's row; the selection follows the
    // entry.
    m_blog->removeEntry(m_arranged->itemAtRow(arrangedTitles().indexOf(QStringLiteral("Bread"))));
    // a keeps Garden selected; zucchini hides it and the selection empties.
    m_arranged->setSearchString(QStringLiteral("a"));
    QCOMPARE(selectedTitles(), QStringList{"Garden"});
    m_arranged->setSearchString(QStringLiteral("zucchini"));
    QVERIFY(selectedTitles().isEmpty());
}

void tst_EntryArrayController::rowColoursFromFlags_data()
{
    // Each row is a flag value, the colour key for the background, the key for the text (empty for
    // black) and whether the font is bold.
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    // 1 and 3 are local and 2 a server draft; 0 is published. 4 adds the edited text colour and 8
    // the deleted one, with 12 taking edited. 17 and 24 add 16 to 1 and 8 and turn bold.
    QTest::newRow("local") << 1 << "local_color"
                           << "" << false;
    QTest::newRow("local draft") << 3 << "local_color"
                                 << "" << false;
    QTest::newRow("draft on server") << 2 << "draft_color"
                                     << "" << false;
    QTest::newRow("published") << 0 << "published_color"
                               << "" << false;
    QTest::newRow("edited") << 4 << "published_color"
                            << "edited_color" << false;
    QTest::newRow("edited and deleted") << 12 << "published_color"
                                        << "edited_color" << false;
    QTest::newRow("being deleted") << 8 << "published_color"
                                   << "deleted_color" << false;
    // A page is bold whatever its colours.
    QTest::newRow("local page") << 17 << "local_color"
                                << "" << true;
    QTest::newRow("deleted page") << 24 << "published_color"
                                  << "deleted_color" << true;
}

void tst_EntryArrayController::rowColoursFromFlags()
{
    QFETCH(int, flag);
    QFETCH(QString, background);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    const QMap<QString, QColor> colors{
        {"local_color", QColor(10, 200, 20, 51)},     {"draft_color", QColor(30, 40, 250, 51)},
        {"published_color", QColor(255, 255, 255)},   {"edited_color", QColor(150, 0, 0)},
        {"deleted_color", QColor(255, 110, 120, 51)},
    };
    // The colours are stored, then labelColorsChanged is sent so the controller reads them again.
    for (auto it = colors.cbegin(); it != colors.cend(); ++it)
        m_defaults->setColor(it.key(), rv::Color::fromQColor(it.value()));
    emit PreferenceNews::sharedInstance().labelColorsChanged();
    Entry* entry = m_arranged->itemAtRow(0);
    entry->setFlag(flag);
    const QModelIndex index = m_arranged->index(0, EntryListModel::DateColumn);
    // Compared as full ARGB, so a background's alpha of 51 must come through unchanged.
    QCOMPARE(index.data(Qt::BackgroundRole).value<QColor>().rgba(), colors[background].rgba());
    QColor expected = text.isEmpty() ? QColor(Qt::black) : colors[text];
    // Text is always drawn opaque.
    expected.setAlpha(255);
    QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>().rgba(), expected.rgba());
    QCOMPARE(index.data(Qt::FontRole).value<QFont>().bold(), bold);
}

void tst_EntryArrayController::dragCarriesPayloadAddressAndTitle()
{
    // Row 2 once and row 0 twice through two columns: the payload counts each row once, in row
    // order.
    const QModelIndexList rows{m_arranged->index(2, 0), m_arranged->index(0, 1),
                               m_arranged->index(0, 0)};
    std::unique_ptr<QMimeData> data(m_arranged->mimeData(rows));
    QVERIFY(data);
    QVERIFY(m_arranged->mimeTypes().contains(QString::fromLatin1(DraftItemDrop::mimeType)));
    const auto items =
        DraftItemDrop::read(data->data(QString::fromLatin1(DraftItemDrop::mimeType)));
    QVERIFY(items);
    QCOMPARE(items->accountID, m_account->accountID());
    // One blog key, its entries in row order.
    QCOMPARE(items->blogs.size(), 1);
    // The key is the blog's ID 7 set in init.
    QCOMPARE(items->blogs.first().first, QStringLiteral("7"));
    QCOMPARE(items->blogs.first().second, (QStringList{m_arranged->itemAtRow(0)->uniqueID(),
                                                       m_arranged->itemAtRow(2)->uniqueID()}));
    Entry* first = m_arranged->itemAtRow(0);
    // Only the first row gives a URL, x-blogpost with the MD5 of its ID and the account ID, and
    // its title is the text.
    QCOMPARE(data->urls(),
             QList<QUrl>{QUrl(QStringLiteral("x-blogpost://%1@%2")
                                  .arg(rv::MD5(first->uniqueID()), m_account->accountID()))});
    QCOMPARE(data->text(), first->title());
}

void tst_EntryArrayController::rowsOutsideAndCounts()
{
    // Rows outside the table give no entry.
    QVERIFY(!m_arranged->itemAtRow(-1));
    QVERIFY(!m_arranged->itemAtRow(m_arranged->rowCount()));
    // The count string holds only the word: plural for four rows and for none, singular for one.
    QCOMPARE(m_arranged->entryCountString(), QStringLiteral(" items"));
    m_arranged->setSearchString(QStringLiteral("herons"));
    QCOMPARE(m_arranged->entryCountString(), QStringLiteral(" item"));
    Entry* river = m_arranged->itemAtRow(0);
    QCOMPARE(m_arranged->rowOfEntry(river), 0);
    m_arranged->setSearchString(QStringLiteral("nothing at all"));
    // An entry filtered out has no row.
    QCOMPARE(m_arranged->rowOfEntry(river), -1);
    QCOMPARE(m_arranged->entryCountString(), QStringLiteral(" items"));
}

QTEST_MAIN(tst_EntryArrayController)
#include "tst_entryarraycontroller.moc"
