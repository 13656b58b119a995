/*
 * Tests the table model that lists blog entries whose local copy differs from the server's, as an
 * RVDiffTool holds them, together with the actions that settle those differences. init builds one
 * account with one blog, a tool and a controller over that tool, and installs a recording draft
 * registry as the shared instance; each test then lists entries through listed(), which files
 * every entry in a blog and hands it to the tool, and the controller follows the tool by itself.
 * The tests check rows and selection, batched change announcements, tabs chosen from the differing
 * keys, the wording of time differences, the escaped comparison pages, the accept, later, now and
 * ignore-time actions, time-zone reading, and the file written for each settled entry. cleanup
 * must clear the shared registry and drop the controller before the tool, since the controller was
 * built over that tool.
 */
#include "Account.h"
#include "Blog.h"
#include "BlogClock.h"
#include "BlogEntryStore.h"
#include "DarkPalette.h"
#include "DraftRegistry.h"
#include "Entry.h"
#include "EntryFile.h"
#include "RVDiffArrayController.h"
#include "RVDiffTool.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

// Draft windows as the comparison window sees them: it records what it is asked to open.
class RecordingDrafts : public DraftRegistry {
public:
    // No entry ever has an open draft here, so the controller always goes the way that opens a new
    // one.
    QObject* hasOpenDraft(const Entry*) const override { return nullptr; }
    void reloadEntry(QObject*) override {}
    // Each entry is recorded with its date as it stands at the call, so a test can see which date
    // its draft would have opened with.
    void openDrafts(const QList<Entry*>& entries) override
    {
        for (Entry* entry : entries)
            opened.append({entry, entry->entryDate()});
    }
    // Recorded exactly like openDrafts; the extra argument is ignored.
    void openDraftForEntry(Entry* entry, const QVariant&) override
    {
        opened.append({entry, entry->entryDate()});
    }
    // Calls the continuation at once, so whatever the controller does after saving runs before the
    // call returns.
    void saveIfNeeded(std::function<void()> done) override { done(); }
    // Each entry with its date at the moment its draft opened.
    QList<std::pair<Entry*, QDateTime>> opened;
};

// A date difference is carried under both keys; datesApart and mergedDates always set the pair
// together.
const QString dateKey = QStringLiteral("datecreated");
const QString originalKey = QStringLiteral("oridate");

// Every listed entry starts at utc(2024, 7, 1, 12), noon UTC on the first of July.
QDateTime utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// A date whose clock fields are `zone`'s clock at `instant`, as the server
// sends a date without a zone and the merge keeps it ("oridate").
QDateTime serverClock(const QDateTime& instant, const QTimeZone& zone)
{
    // Example: 10:00 UTC on 15 January in Europe/Berlin (UTC+1 in winter) gives 11:00 on that day,
    // read as this computer's local time.
    const QDateTime there = instant.toTimeZone(zone);
    return QDateTime(there.date(), there.time(), Qt::LocalTime);
}

} // namespace

// Each private slot is one test; QtTest runs init before and cleanup after every one of them.
class tst_RVDiffArrayController : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listFollowsTheToolAndKeepsItsSelection();
    void entriesJoinAsRowsAndChangesAreAnnouncedOnce();
    void tabsFollowTheKeysPresent_data();
    void tabsFollowTheKeysPresent();
    void timeDifferenceWording_data();
    void timeDifferenceWording();
    void textFormIsShownWhileTheDefaultIsUnset();
    void pageTakesThePalettesColours();
    void everyPieceOfBothTextsIsEscaped();
    void acceptTakesTheServerCopyAndWritesTheFile();
    void acceptWithTheAllBoxTakesEveryEntry();
    void fixNowOpensAtMostTenDrafts_data();
    void fixNowOpensAtMostTenDrafts();
    void fixLaterDismissesTheSelectedOrAll();
    void ignoreTimeDismissesOnlyDateDifferences();
    void timeZoneReadsEachDateAtItsOwnOffset_data();
    void timeZoneReadsEachDateAtItsOwnOffset();
    void applyToAllShiftsEachDateOnceAndKeepsOtherDifferences();
    void aFileThatCannotBeWrittenIsReported();

private:
    // Makes an entry that differs from the server by `diffs`, files it in `blog` (or the fixture's
    // blog) and lists it in the tool.
    EntryPtr listed(const QVariantMap& diffs, std::shared_ptr<Blog> blog = {});
    // Diffs that put the server's date `seconds` before the entry's own, under both date keys.
    QVariantMap datesApart(const EntryPtr& entry, qint64 seconds) const;
    // Reads back the file the blog's store keeps for the entry, to see what was written to disk.
    EntryPtr stored(const Entry& entry) const;

    std::shared_ptr<Account> m_account;
    std::shared_ptr<Blog> m_blog;
    std::unique_ptr<RVDiffTool> m_tool;
    std::unique_ptr<RVDiffArrayController> m_controller;
    std::unique_ptr<RecordingDrafts> m_drafts;
    // Counts listed entries, so titles run "Post 1", "Post 2" and so on within each test.
    int m_made = 0;
};

void tst_RVDiffArrayController::init()
{
    // Each test starts with the text-form setting unset; textFormIsShownWhileTheDefaultIsUnset
    // relies on ignoreHTML() being true then.
    UserDefaults::sharedInstance().remove(QStringLiteral("diffIgnoreHTML"));
    m_made = 0;
    m_account = Account::create();
    m_account->setTitle(QStringLiteral("Home"));
    m_blog = std::make_shared<Blog>();
    m_blog->setUniqueID(QStringLiteral("7"));
    m_blog->setTitle(QStringLiteral("Notes"));
    m_account->addBlog(m_blog);
    m_tool = std::make_unique<RVDiffTool>();
    // The controller is built over the tool, so the tool must exist first and outlive it.
    m_controller = std::make_unique<RVDiffArrayController>(*m_tool);
    m_drafts = std::make_unique<RecordingDrafts>();
    // The controller's draft actions go through the shared registry, which records them here
    // instead of opening windows.
    DraftRegistry::setSharedInstance(m_drafts.get());
}

void tst_RVDiffArrayController::cleanup()
{
    // Cleared before the next init replaces m_drafts, so the shared registry never points at a
    // deleted object.
    DraftRegistry::setSharedInstance(nullptr);
    // The controller goes before the tool it was built over.
    m_controller.reset();
    m_tool.reset();
    UserDefaults::sharedInstance().remove(QStringLiteral("diffIgnoreHTML"));
}

EntryPtr tst_RVDiffArrayController::listed(const QVariantMap& diffs, std::shared_ptr<Blog> blog)
{
    auto entry = Entry::create();
    // The pre-increment makes the first entry of a test "Post 1"; the keyword and body values are
    // the local copy that accept may replace.
    entry->setTitle(QStringLiteral("Post %1").arg(++m_made));
    entry->setBody(QStringLiteral("<p>Local text</p>"));
    entry->setKeywords(QStringLiteral("local, words"));
    entry->setEntryDate(utc(2024, 7, 1, 12));
    // A listed entry is one that exists on the server and was changed locally.
    entry->removeFlag(Entry::LocalOnly);
    entry->addFlag(Entry::ChangedLocally);
    (blog ? blog : m_blog)->addEntry(entry);
    entry->setDiffs(diffs);
    // The payload's first field is the local body; accept clears the payload so the next
    // comparison starts from the accepted text.
    m_tool->addEntry(entry, PublishPayload{entry->body(), QString(), QString()});
    return entry;
}

QVariantMap tst_RVDiffArrayController::datesApart(const EntryPtr& entry, qint64 seconds) const
{
    // Example: with the entry at 12:00 UTC and 7200 seconds, the server's date is 10:00 UTC,
    // stored in local time as diff values are.
    const QDateTime server = entry->entryDate().addSecs(-seconds).toLocalTime();
    return {{dateKey, server}, {originalKey, server}};
}

EntryPtr tst_RVDiffArrayController::stored(const Entry& entry) const
{
    // The same path that aFileThatCannotBeWrittenIsReported blocks with a folder.
    return EntryFile::entryFromFile(m_blog->store().folder() + QLatin1Char('/') +
                                    EntryFile::fileName(entry));
}

void tst_RVDiffArrayController::listFollowsTheToolAndKeepsItsSelection()
{
    // The tester checks every insert, removal and change the controller announces against the
    // model rules, failing the test on a breach.
    QAbstractItemModelTester tester(m_controller.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy emptied(m_controller.get(), &RVDiffArrayController::emptied);
    // An empty list has no selection and no tabs.
    QCOMPARE(m_controller->selectedRow(), -1);
    QVERIFY(m_controller->tabs().isEmpty());

    const EntryPtr first = listed({{"title", QStringLiteral("Server title")}});
    QCOMPARE(m_controller->rowCount(), 1);
    QCOMPARE(m_controller->selectedEntry(), first); // the first one is selected
    // currentIndex counts from one as text: row 0 reads "1".
    QCOMPARE(m_controller->currentIndex(), QStringLiteral("1"));
    QCOMPARE(m_controller->data(m_controller->index(0, RVDiffArrayController::TitleColumn)),
             QVariant(QStringLiteral("Post 1")));
    QCOMPARE(m_controller->data(m_controller->index(0, RVDiffArrayController::BlogColumn)),
             QVariant(QStringLiteral("Notes")));

    const EntryPtr second = listed({{"title", QStringLiteral("Other")}});
    const EntryPtr third = listed({{"title", QStringLiteral("Third")}});
    // Selecting row 1 selects the second entry, shown as "2".
    m_controller->setSelectedRow(1);
    QCOMPARE(m_controller->selectedEntry(), second);
    QCOMPARE(m_controller->currentIndex(), QStringLiteral("2"));
    // Removing the first row moves the second entry up to row 0; the selection follows the entry,
    // not the row number.
    m_tool->removeEntry(first.get());
    QCOMPARE(m_controller->selectedEntry(), second); // the same entry, a row higher
    // The selected one goes: its neighbour takes its place.
    m_controller->fixLater();
    // With the all box off only the selected entry is dismissed; the third entry, now at its row,
    // becomes selected.
    QCOMPARE(m_controller->selectedEntry(), third);
    QCOMPARE(emptied.count(), 0);
    // Dismissing the last entry empties the list, clears the selection and emits emptied once.
    m_controller->fixLater();
    QCOMPARE(m_controller->rowCount(), 0);
    QCOMPARE(m_controller->selectedRow(), -1);
    QCOMPARE(emptied.count(), 1);
}

// A refresh lists thousands of entries one after the other and changes
// each listed one several times: a view answers each announcement with work
// over many rows, so an entry joins as one row (the list is not reset, the
// selection stays) and the changes of one turn are announced together.
void tst_RVDiffArrayController::entriesJoinAsRowsAndChangesAreAnnouncedOnce()
{
    QAbstractItemModelTester tester(m_controller.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const EntryPtr first = listed({{"title", QStringLiteral("Server title")}});
    // The spies start after the first entry, so they count only what the next five entries cause.
    QSignalSpy resets(m_controller.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_controller.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_controller.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy selection(m_controller.get(), &RVDiffArrayController::selectionChanged);
    QList<EntryPtr> entries{first};
    for (int i = 0; i < 5; ++i)
        entries.append(listed({{"title", QStringLiteral("Other %1").arg(i)}}));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 5);
    // rowsInserted carries parent, first and last; the fifth insert starts at row 5, the end of
    // the six-row list.
    QCOMPARE(inserted.at(4).at(1).toInt(), 5); // at the end
    QCOMPARE(m_controller->rowCount(), 6);
    QCOMPARE(m_controller->selectedEntry(), first);
    // Appending rows leaves the selection on the first entry without emitting selectionChanged.
    QCOMPARE(selection.count(), 0);
    QCOMPARE(m_controller->entryAt(5), entries.at(5));

    // Rows 2 and 4 change three times over in one turn: one announcement,
    // once the turn ends, that covers both with their new titles.
    changed.clear();
    // Six title changes on two entries within one turn of the event loop.
    for (int round = 0; round < 3; ++round) {
        entries.at(2)->setTitle(QStringLiteral("Second %1").arg(round));
        entries.at(4)->setTitle(QStringLiteral("Fourth %1").arg(round));
    }
    // Nothing is announced while the turn lasts; QTRY_COMPARE then spins the event loop until the
    // one announcement arrives.
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE(changed.count(), 1);
    const auto from = changed.at(0).at(0).value<QModelIndex>();
    const auto to = changed.at(0).at(1).value<QModelIndex>();
    // One range covering both changed rows, from row 2 or above to row 4 or below.
    QVERIFY(from.row() <= 2 && to.row() >= 4);
    QCOMPARE(m_controller->data(m_controller->index(4, RVDiffArrayController::TitleColumn)),
             QVariant(QStringLiteral("Fourth 2")));
    // Another turn of the loop brings no second announcement: nothing was left pending.
    QTest::qWait(0);
    QCOMPARE(changed.count(), 1);

    // A change announced after the list lost rows names only rows it has.
    entries.at(5)->setTitle(QStringLiteral("Last"));
    m_tool->removeEntry(entries.at(5).get());
    QCOMPARE(m_controller->rowCount(), 5);
    QTest::qWait(0);
    QCOMPARE(m_controller->selectedEntry(), first);
}

// Each row gives the differing keys, the tab labels expected in order, and whether a tab bar
// shows; in these rows the bar shows exactly when there are two or more tabs.
void tst_RVDiffArrayController::tabsFollowTheKeysPresent_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("bar");
    QTest::newRow("the date alone")
        << QStringList{"datecreated", "oridate"} << QStringList{"Time & Date"} << false;
    QTest::newRow("the title alone") << QStringList{"title"} << QStringList{"Title"} << false;
    QTest::newRow("date and main text") << QStringList{"description", "oridate", "datecreated"}
                                        << QStringList{"Time & Date", "Main"} << true;
    // The keys come in the reverse of the label order, so the tab order comes from the controller,
    // not from the map.
    QTest::newRow("every field") << QStringList{"mt_keywords", "mt_excerpt", "mt_text_more",
                                                "description", "title",      "oridate",
                                                "datecreated"}
                                 << QStringList{"Time & Date", "Title",   "Main",
                                                "Extended",    "Summary", "Keywords"}
                                 << true;
}

void tst_RVDiffArrayController::tabsFollowTheKeysPresent()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, labels);
    QFETCH(bool, bar);
    QVariantMap diffs;
    for (const QString& key : keys)
        diffs.insert(key, key.contains(QLatin1String("date")) ? QVariant(utc(2024, 7, 1, 9))
                                                              : QVariant(QStringLiteral("x")));
    listed(diffs);
    QStringList shown;
    for (const auto& tab : m_controller->tabs())
        shown << tab.label;
    QCOMPARE(shown, labels);
    QCOMPARE(m_controller->showsTabBar(), bar);
    // The first tab shows first: the date tab when the date differs.
    QCOMPARE(m_controller->currentTab(), m_controller->tabs().constFirst().tag);
}

// "seconds" is the local date minus the server date: positive reads "later", negative "earlier",
// zero gives an empty wording.
void tst_RVDiffArrayController::timeDifferenceWording_data()
{
    QTest::addColumn<qint64>("seconds"); // local date minus server date
    QTest::addColumn<QString>("wording");
    QTest::newRow("hours and seconds name the hours") << qint64(2 * 3600 + 5) << "2 hours later";
    QTest::newRow("singular parts") << qint64(-61) << "1 minute and 1 second earlier";
    // 3723 seconds is 1 hour, 2 minutes and 3 seconds, each part named.
    QTest::newRow("all three") << qint64(3600 + 2 * 60 + 3)
                               << "1 hour, 2 minutes and 3 seconds later";
    QTest::newRow("hours and minutes")
        << qint64(-(5 * 3600 + 30 * 60)) << "5 hours and 30 minutes earlier";
    QTest::newRow("minutes alone") << qint64(10 * 60) << "10 minutes later";
    QTest::newRow("an hour") << qint64(-3600) << "1 hour earlier";
    // 50 hours stay hours; no day unit is used.
    QTest::newRow("no days, only hours") << qint64(50 * 3600) << "50 hours later";
    QTest::newRow("seconds alone") << qint64(-45) << "45 seconds earlier";
    QTest::newRow("the same") << qint64(0) << "";
}

void tst_RVDiffArrayController::timeDifferenceWording()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, wording);
    // The static wording is checked first, with the local date `seconds` after this fixed server
    // date.
    const QDateTime server = utc(2024, 3, 31, 0, 30);
    QCOMPARE(RVDiffArrayController::timeDifference(server.addSecs(seconds), server), wording);

    const EntryPtr entry = listed({});
    // The listed entry's diffs are replaced after it was listed.
    entry->setDiffs(datesApart(entry, seconds));
    // Deselecting and selecting row 0 again makes the controller take up the entry with its
    // replaced diffs before timeDiff is read.
    m_controller->setSelectedRow(-1);
    m_controller->setSelectedRow(0);
    QCOMPARE(m_controller->timeDiff(), wording);
}

void tst_RVDiffArrayController::textFormIsShownWhileTheDefaultIsUnset()
{
    // Only the main text differs, so the Main tab is the current one.
    listed({{"description", QStringLiteral("<p>Server text &amp; <em>more</em></p>")}});
    QCOMPARE(m_controller->currentTab(), int(RVDiffArrayController::MainTab));
    QVERIFY(RVDiffArrayController::ignoreHTML());
    const QString page = m_controller->currentPage();
    QCOMPARE(page, m_controller->diffHTMLText());
    // Words only; the reference is read, then escaped once on the way in.
    QVERIFY2(page.contains(QLatin1String("<del>Local</del><ins>Server</ins> text")),
             qPrintable(page));
    QVERIFY(page.contains(QLatin1String("<ins>&amp;")));
    QVERIFY(!page.contains(QLatin1String("&amp;amp;")));
    QVERIFY(!page.contains(QLatin1String("&lt;p&gt;")));
    QVERIFY(page.endsWith(QLatin1String("</body></html>")));

    QSignalSpy changed(m_controller.get(), &RVDiffArrayController::pageChanged);
    // Turning the setting off rebuilds the page once and shows the source form.
    m_controller->setIgnoreHTML(false);
    QCOMPARE(changed.count(), 1);
    const QString source = m_controller->currentPage();
    QCOMPARE(source, m_controller->diffPlainText());
    // In the source form the markup is escaped text inside code, with the word difference marked
    // within it.
    QVERIFY2(source.contains(QLatin1String("<code>&lt;p&gt;<del>Local</del><ins>Server</ins>")),
             qPrintable(source));
    QVERIFY(source.contains(QLatin1String("&lt;em&gt;more&lt;/em&gt;")));
    // The entity is shown as written, so its ampersand is escaped: "&amp;amp;".
    QVERIFY(source.contains(QLatin1String("&amp;amp;")));
}

void tst_RVDiffArrayController::pageTakesThePalettesColours()
{
    // The dark palette applies for this test's scope; the controller made below reads it.
    const plumet::test::DarkPaletteScope dark;
    const QPalette palette = plumet::test::darkPalette();
    // A second controller over the same tool, built inside the dark palette's scope, follows the
    // entry listed after it.
    RVDiffArrayController controller(*m_tool);
    listed({{"description", QStringLiteral("<p>Server text</p>")}});
    for (const QString& page : {controller.diffHTMLText(), controller.diffPlainText()}) {
        QVERIFY2(page.contains(QStringLiteral("color-scheme: dark")), qPrintable(page));
        // The page's background and text colours are the palette's, written as colour names.
        QVERIFY(page.contains(palette.color(QPalette::Base).name()));
        QVERIFY(page.contains(palette.color(QPalette::Text).name()));
        // No fixed light colour of its own: the washes are see-through.
        for (const char* fixed : {"#fff", "#fbe0e0", "#dcf3dc", "#1e1e1e"})
            QVERIFY2(!page.contains(QLatin1String(fixed)), fixed);
    }
}

void tst_RVDiffArrayController::everyPieceOfBothTextsIsEscaped()
{
    // Markup that would act if it reached the page unescaped, used for both the title and the main
    // text.
    const QString hostile =
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src *\">"
                       "<script>document.title='ran'</script><img src=x onerror=\"alert(1)\">"
                       "&lt;script&gt;alert(2)&lt;/script&gt;<svg onload=alert(3)>");
    listed({{"description", hostile}, {"title", hostile}});
    // Both the word and the source form, on both the Title and the Main tab.
    for (const bool ignore : {true, false}) {
        m_controller->setIgnoreHTML(ignore);
        for (const int tab :
             {int(RVDiffArrayController::TitleTab), int(RVDiffArrayController::MainTab)}) {
            m_controller->changeTab(tab);
            QString body = m_controller->currentPage();
            // Keeps only what follows "<body>" (six characters) and drops the closing
            // "</body></html>".
            body = body.mid(body.indexOf(QLatin1String("<body>")) + 6);
            body.chop(int(QStringLiteral("</body></html>").size()));
            // Removes the controller's own tags; any '<', '>' or '"' left over would have come
            // from the compared texts unescaped.
            for (const char* ours : {"<del>", "</del>", "<ins>", "</ins>", "<code>", "</code>",
                                     "<div class=\"text\">", "</div>"})
                body.remove(QLatin1String(ours));
            QVERIFY2(!body.contains(QLatin1Char('<')) && !body.contains(QLatin1Char('>')) &&
                         !body.contains(QLatin1Char('"')),
                     qPrintable(body));
        }
    }
}

void tst_RVDiffArrayController::acceptTakesTheServerCopyAndWritesTheFile()
{
    // The server's date as the diffs hold it, in local time.
    const QDateTime serverDate = utc(2024, 7, 1, 9).toLocalTime();
    const EntryPtr entry = listed({{"title", QStringLiteral("Server title")},
                                   {"description", QStringLiteral("<p>Server text</p>")},
                                   {"mt_excerpt", QStringLiteral("Server summary")},
                                   {dateKey, serverDate},
                                   {originalKey, serverDate}});
    const EntryPtr other = listed({{"title", QStringLiteral("Untouched")}});
    m_controller->setSelectedRow(0);
    // With the all box off, accept settles only the selected entry.
    m_controller->accept();

    QCOMPARE(entry->title(), QStringLiteral("Server title"));
    QCOMPARE(entry->body(), QStringLiteral("<p>Server text</p>"));
    QCOMPARE(entry->summary(), QStringLiteral("Server summary"));
    QCOMPARE(entry->entryDate(), serverDate);
    // No keywords among the differences: the local ones stay.
    QCOMPARE(entry->keywords(), QStringLiteral("local, words"));
    // The entry no longer counts as changed locally, has no differences and has left the tool.
    QVERIFY(!entry->hasFlag(Entry::ChangedLocally));
    QVERIFY(!entry->diffs().has_value());
    QVERIFY(!m_tool->payload(entry.get())); // the next comparison starts from the accepted text
    QVERIFY(!m_tool->contains(entry.get()));
    QVERIFY(m_tool->contains(other.get())); // the all box is off
    QCOMPARE(other->title(), QStringLiteral("Post 2"));

    // The settled entry was written to its file with the server's values.
    const EntryPtr file = stored(*entry);
    QVERIFY(file);
    QCOMPARE(file->title(), QStringLiteral("Server title"));
    QCOMPARE(file->body(), QStringLiteral("<p>Server text</p>"));
    QCOMPARE(file->entryDate(), serverDate);
}

void tst_RVDiffArrayController::acceptWithTheAllBoxTakesEveryEntry()
{
    const EntryPtr first = listed({{"mt_keywords", QStringLiteral("server, tags")}});
    const EntryPtr second = listed({{"title", QStringLiteral("Second from the server")}});
    // With the all box on, accept settles every listed entry, emptying the list.
    m_controller->setAllOrOne(true);
    m_controller->accept();
    QCOMPARE(first->keywords(), QStringLiteral("server, tags"));
    QCOMPARE(second->title(), QStringLiteral("Second from the server"));
    QCOMPARE(m_controller->rowCount(), 0);
    QCOMPARE(stored(*first)->keywords(), QStringLiteral("server, tags"));
}

// Each row gives how many entries are listed, the all box, and how many drafts should open.
void tst_RVDiffArrayController::fixNowOpensAtMostTenDrafts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("opened");
    QTest::newRow("ten with the all box") << 10 << true << 10;
    // More than ten with the all box opens only the selected entry's draft.
    QTest::newRow("eleven with the all box") << 11 << true << 1;
    QTest::newRow("three without it") << 3 << false << 1;
}

void tst_RVDiffArrayController::fixNowOpensAtMostTenDrafts()
{
    QFETCH(int, count);
    QFETCH(bool, all);
    QFETCH(int, opened);
    QList<EntryPtr> entries;
    for (int i = 0; i < count; ++i)
        entries << listed({{"title", QStringLiteral("Server %1").arg(i)}});
    // The selected one has a shifted date: its draft opens with the server's date.
    const EntryPtr selected = entries.at(count - 1);
    const QDateTime shifted = utc(2024, 7, 1, 10).toLocalTime();
    selected->setDiffs(QVariantMap{{"title", QStringLiteral("Server")},
                                   {dateKey, shifted},
                                   {originalKey, utc(2024, 7, 1, 12).toLocalTime()}});
    m_controller->setSelectedRow(count - 1);
    m_controller->setAllOrOne(all);
    m_controller->fixNow();

    QCOMPARE(int(m_drafts->opened.size()), opened);
    if (opened == 1)
        QCOMPARE(m_drafts->opened.constFirst().first, selected.get());
    // Each entry with an opened draft has left the tool with its differences cleared; the selected
    // one opened with the server's shifted date.
    for (const auto& [entry, date] : std::as_const(m_drafts->opened)) {
        QVERIFY(!m_tool->contains(entry));
        QVERIFY(!entry->diffs().has_value());
        if (entry == selected.get())
            QCOMPARE(date, shifted);
    }
    // Only the entries whose drafts opened leave the list.
    QCOMPARE(m_controller->rowCount(), count - opened);
    // The shifted date is written to the file, while the local title stays.
    QCOMPARE(stored(*selected)->entryDate(), shifted);
    // m_made equals count here, and the selected entry was listed last, so its title is "Post
    // <count>".
    QCOMPARE(selected->title(), QStringLiteral("Post %1").arg(m_made)); // the local copy stays
}

void tst_RVDiffArrayController::fixLaterDismissesTheSelectedOrAll()
{
    const EntryPtr first = listed({{"title", QStringLiteral("A")}});
    const EntryPtr second = listed({{"title", QStringLiteral("B")}});
    const EntryPtr third = listed({{"title", QStringLiteral("C")}});
    m_controller->setSelectedRow(1);
    // Dismisses only the selected second entry, leaving its local title and clearing its
    // differences.
    m_controller->fixLater();
    QVERIFY(!m_tool->contains(second.get()));
    QVERIFY(!second->diffs().has_value());
    QCOMPARE(second->title(), QStringLiteral("Post 2"));
    QCOMPARE(m_controller->rowCount(), 2);
    m_controller->setAllOrOne(true);
    // With the all box on, every remaining entry is dismissed; no draft opens.
    m_controller->fixLater();
    QCOMPARE(m_controller->rowCount(), 0);
    QVERIFY(!first->diffs().has_value());
    QVERIFY(!third->diffs().has_value());
    QVERIFY(m_drafts->opened.isEmpty());
}

void tst_RVDiffArrayController::ignoreTimeDismissesOnlyDateDifferences()
{
    // Differs in the date alone, by two hours.
    const EntryPtr datesOnly = listed({});
    datesOnly->setDiffs(datesApart(datesOnly, 7200));
    // One key, fewer than three: still a title difference, not a date one.
    const EntryPtr titleOnly = listed({{"title", QStringLiteral("Server title")}});
    // A single keyword difference, no date: it stays listed.
    const EntryPtr keywordsOnly = listed({{"mt_keywords", QStringLiteral("a b")}});
    const EntryPtr both = listed({});
    // Dates an hour apart plus a title difference.
    QVariantMap mixed = datesApart(both, 3600);
    mixed.insert(QStringLiteral("title"), QStringLiteral("Other"));
    both->setDiffs(mixed);

    // Only the entry whose differences are all dates leaves the tool; entries with any other
    // difference stay.
    m_controller->ignoreTime();
    QVERIFY(!m_tool->contains(datesOnly.get()));
    QVERIFY(!datesOnly->diffs().has_value());
    QVERIFY(m_tool->contains(titleOnly.get()));
    QVERIFY(m_tool->contains(keywordsOnly.get()));
    QVERIFY(m_tool->contains(both.get()));
    // The mixed entry keeps its title difference.
    QCOMPARE(both->diffs()->value(QStringLiteral("title")).toString(), QStringLiteral("Other"));
}

void tst_RVDiffArrayController::timeZoneReadsEachDateAtItsOwnOffset_data()
{
    // Each row gives a zone name and a UTC instant the server's clock is taken at.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("instant");
    // Each zone in its summer and its winter, whatever today's offset is.
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Sydney"}) {
        QTest::addRow("%s, January", zone) << QString::fromLatin1(zone) << utc(2024, 1, 15, 10);
        QTest::addRow("%s, July", zone) << QString::fromLatin1(zone) << utc(2024, 7, 15, 10);
    }
    // 01:30 UTC is 03:30 in Berlin that night, just after the clocks jumped from 02:00 to 03:00.
    QTest::newRow("Berlin, the night clocks go forward")
        << "Europe/Berlin" << utc(2024, 3, 31, 1, 30);
    // 02:30 comes twice that night; a clock time names the first.
    QTest::newRow("Sydney, the night clocks go back")
        << "Australia/Sydney" << utc(2024, 4, 6, 15, 30);
}

void tst_RVDiffArrayController::timeZoneReadsEachDateAtItsOwnOffset()
{
    QFETCH(QString, zone);
    QFETCH(QDateTime, instant);
    // The server keeps the zone's clock; the blog still says "local", so the
    // merge took the server's clock for this computer's.
    const QDateTime oridate = serverClock(instant, QTimeZone(zone.toUtf8()));
    const EntryPtr entry = listed({{dateKey, oridate}, {originalKey, oridate}});
    // The entry's own date is the instant itself, so the two agree only once the server's clock is
    // read in the zone.
    entry->setEntryDate(instant);
    QVERIFY(!m_controller->timeDiff().isEmpty());
    QSignalSpy timeDiffChanged(m_controller.get(), &RVDiffArrayController::timeDiffChanged);

    // Sets the blog's zone and reads the server's clock in it: the created date becomes the
    // instant and the difference vanishes.
    m_controller->changeTimeZone(zone);
    QCOMPARE(m_blog->timeZone(), zone);
    QCOMPARE(m_controller->dateCreated(), instant);
    QCOMPARE(m_controller->timeDiff(), QString());
    QVERIFY(timeDiffChanged.count() >= 1);

    // Back to local: the server's clock read as this computer's again.
    m_controller->changeTimeZone(QStringLiteral("Use local timezone"));
    QCOMPARE(m_controller->dateCreated(), oridate);
}

void tst_RVDiffArrayController::applyToAllShiftsEachDateOnceAndKeepsOtherDifferences()
{
    const QTimeZone sydney("Australia/Sydney");
    // A second blog with no time zone of its own.
    auto otherBlog = std::make_shared<Blog>();
    otherBlog->setUniqueID(QStringLiteral("8"));
    m_account->addBlog(otherBlog);
    // The fixture blog, which holds the selected entry, keeps Sydney's clock.
    m_blog->setTimeZone(QStringLiteral("Australia/Sydney"));

    // As the merge lists them: "datecreated" already read from the blog's clock.
    auto mergedDates = [&](const QDateTime& instant) {
        const QDateTime oridate = serverClock(instant, sydney);
        return QVariantMap{{dateKey, BlogClock::fromZoneClock(oridate, sydney)},
                           {originalKey, oridate}};
    };
    // July is Sydney's winter (UTC+10); January is its summer (UTC+11).
    const QDateTime winter = utc(2024, 7, 1, 3);
    const QDateTime summer = utc(2024, 1, 10, 22);
    const EntryPtr selected = listed(mergedDates(winter));
    const EntryPtr elsewhere = listed(mergedDates(summer), otherBlog);
    QVariantMap mixed = mergedDates(winter.addDays(2));
    mixed.insert(QStringLiteral("description"), QStringLiteral("<p>Server</p>"));
    const EntryPtr withText = listed(mixed);
    const EntryPtr textOnly = listed({{"title", QStringLiteral("Server title")}});
    m_controller->setSelectedRow(0);

    // Every listed date is read once in the selected entry's blog's zone, including the entry
    // filed in the other blog.
    m_controller->applyTimeZoneToAll();
    // Every date read once in the selected entry's blog's zone, the selected one's too.
    QCOMPARE(selected->entryDate(), winter);
    QCOMPARE(elsewhere->entryDate(), summer);
    QCOMPARE(withText->entryDate(), winter.addDays(2));
    // An entry with no date difference keeps its own noon date.
    QCOMPARE(textOnly->entryDate(), utc(2024, 7, 1, 12));
    QVERIFY(!m_tool->contains(selected.get()));
    QVERIFY(!m_tool->contains(elsewhere.get()));
    // Other differences stay to be settled, without their settled date.
    QVERIFY(m_tool->contains(withText.get()));
    // The entry with a text difference stays listed with only that key left.
    QCOMPARE(withText->diffs()->keys(), QStringList{QStringLiteral("description")});
    QVERIFY(m_tool->contains(textOnly.get()));
    QCOMPARE(stored(*selected)->entryDate(), winter);
    QCOMPARE(stored(*withText)->entryDate(), winter.addDays(2));
    // What is left shows without a date tab.
    QCOMPARE(m_controller->selectedEntry(), withText);
    // The date tab is gone: only the Main tab remains and is current.
    QCOMPARE(m_controller->tabs().size(), 1);
    QCOMPARE(m_controller->currentTab(), int(RVDiffArrayController::MainTab));
}

void tst_RVDiffArrayController::aFileThatCannotBeWrittenIsReported()
{
    const EntryPtr entry = listed({{"title", QStringLiteral("Server title")}});
    // A folder where the entry's file should be: the file cannot be written.
    const QString file = m_blog->store().folder() + QLatin1Char('/') + EntryFile::fileName(*entry);
    // A folder with a subfolder stands at the file's path, so writing the file fails.
    QVERIFY(QDir().mkpath(file + QStringLiteral("/in-the-way")));
    QSignalSpy problem(m_controller.get(), &RVDiffArrayController::problem);
    m_controller->accept();
    // One problem is reported, and its message names the entry by the server's title.
    QCOMPARE(problem.count(), 1);
    QVERIFY2(problem.constFirst().constFirst().toString().contains(QLatin1String("Server title")),
             qPrintable(problem.constFirst().constFirst().toString()));
    // The folder is removed so it does not stand in the way of later writes.
    QVERIFY(QDir(file).removeRecursively());
}

QTEST_MAIN(tst_RVDiffArrayController)
#include "tst_rvdiffarraycontroller.moc"
