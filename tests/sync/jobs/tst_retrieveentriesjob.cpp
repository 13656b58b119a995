/*
 * Tests the roads that fetch a blog's posts, pages and per-post categories, run through BlogRoads
 * against a local TestHttpServer that answers from the fixture's lists. Each test builds a blog
 * with makeBlog, starts a road through Blog::retrieveEntries, Blog::retrievePages or the account's
 * collect methods, and follows the job through an Ending that is recorded when BlogRoads emits
 * jobCreated. m_hostile lets a test swap the answer to one XML-RPC method, or to the Atom feed,
 * for a scripted bad one. init builds a fresh server, activity list and roads for every test and
 * installs the roads as the shared instance; cleanup undoes this and removes the defaults keys
 * that tests set.
 */
#include "AccountBusyToken.h"
#include "AddonManager.h"
#include "BlogEntryStore.h"
#include "BlogRoads.h"
#include "Category.h"
#include "EntryCategoriesJob.h"
#include "EntryFile.h"
#include "ModelNotifications.h"
#include "NotificationCenter.h"
#include "RetrieveEntriesJob.h"
#include "RoadTesting.h"
#include "TestSecretService.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

// The posts, pages and per-post categories roads against a scripted server
// that answers as WordPress and an AtomPub server do: what is asked, what is
// merged, what a refresh takes away, and how every road ends once.
using namespace plumet::test;
// Needed so Response can be a QTest data column and be read back with QFETCH in the data-driven
// tests.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// Builds one post struct as the fake server returns it: postid is the id as a string, and the
// creation minute is id % 60, so post 75 is dated 10:15.
QVariantMap serverPost(int id, const QString& title, const QString& author = QStringLiteral("1"))
{
    return {{"postid", QString::number(id)},
            {"title", title},
            {"description", QStringLiteral("<p>%1</p>").arg(title)},
            {"userid", author},
            {"dateCreated", QDateTime(QDate(2024, 5, 1), QTime(10, id % 60), QTimeZone::utc())}};
}

// A page carries the same fields as a post, but postid is replaced by page_id holding the id as an
// integer, not a string.
QVariantMap serverPage(int id, const QString& title)
{
    QVariantMap page = serverPost(id, title);
    page.remove("postid");
    page.insert("page_id", id);
    return page;
}

// Builds an Atom feed with one entry per id, each with its own tag id, title and an edit link
// ending in that id.
QByteArray atomFeedBody(const QList<int>& ids)
{
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Blog</title>";
    for (int id : ids)
        feed += "<entry><id>tag:peer.invalid,2024:post-" + QByteArray::number(id) +
                "</id><title>Atom " + QByteArray::number(id) +
                "</title><updated>2024-05-01T10:00:00Z</updated>"
                "<link rel=\"edit\" href=\"http://peer.invalid/atom/blog/" +
                QByteArray::number(id) +
                "\"/><content type=\"html\">&lt;p&gt;body&lt;/p&gt;</content></entry>";
    return feed + "</feed>";
}

// Sorted, so comparisons do not depend on the order in which the blog keeps its entries.
QStringList ids(const QList<EntryPtr>& entries)
{
    QStringList list;
    for (const EntryPtr& entry : entries)
        list << entry->uniqueID();
    list.sort();
    return list;
}

} // namespace

class tst_RetrieveEntriesJob : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void postsIntoAnEmptyBlog();
    void timersTurnBetweenTheMergesSlices();
    void numberOfPostsAsked_data();
    void numberOfPostsAsked();
    void pagesAskForTheirNumberToo();
    void refreshWithoutOldEntries();
    void atomFeed();
    void emptyListTurnsThePostsRoadOff();
    void wrongAnswers_data();
    void wrongAnswers();
    void hostileServer_data();
    void hostileServer();
    void categoriesOfEachPost();
    void categoriesRoadStopsAtTheFirstFailure();
    void pagesOnlyForXmlRpcPageDrivers();
    void collectingStartsTheRoads();
    void blogGoingAwayStopsTheRoad();

private:
    // Starts the posts road, or the pages road when pages is true, and waits for that job to end;
    // returns null when the blog refuses to start or no job was made.
    std::shared_ptr<Ending> run(Blog& blog, bool pages = false);

    plumet::test::TestKeyring m_keyring;
    TestHttpServer* m_server = nullptr;
    ActivityList* m_list = nullptr;
    BlogRoads* m_roads = nullptr;
    EventRecorder m_events;
    // Every job BlogRoads creates during the current test, in creation order; tests use indices
    // such as 1 to reach a road that followed another.
    QList<Job*> m_jobs;
    // Each job's end, watched from its making: a road that follows another
    // may end before the test looks.
    QList<std::shared_ptr<Ending>> m_endings;
    // Optional hook that runs on each new job after it is recorded, so a test can connect to its
    // signals before the job emits anything.
    std::function<void(Job*)> m_onJob;
    QVariantList m_posts, m_pages;
    // Categories answered by mt.getPostCategories, keyed by the post id sent as that call's first
    // parameter.
    QHash<QString, QVariantList> m_categories;
    // Replacement answers keyed by XML-RPC method name, or by "Atom feed"; they take precedence
    // over the normal lists.
    QHash<QString, Response> m_hostile;
};

void tst_RetrieveEntriesJob::initTestCase()
{
    QString error;
    // The keyring is started once for the whole run, before any blog is made.
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
    loadDrivers();
    // Events the program reports to add-ons are collected in m_events.events, which each test
    // clears and then checks.
    QVERIFY(AddonManager::sharedInstance().registerPlugin(&m_events, QStringLiteral("test")));
}

void tst_RetrieveEntriesJob::init()
{
    // Clears every piece of scripted state so that no answer or recorded job carries over from the
    // previous test.
    m_posts.clear();
    m_pages.clear();
    m_categories.clear();
    m_hostile.clear();
    m_events.events.clear();
    m_jobs.clear();
    m_endings.clear();
    m_onJob = nullptr;
    m_server = new TestHttpServer(this);
    // Overrides are checked first, so a test can break any method, including one that is normally
    // answered from a list.
    m_server->setHandler([this](const TestHttpServer::Request& request) {
        const QString method = methodOf(request);
        if (m_hostile.contains(method))
            return m_hostile.value(method);
        if (method == QLatin1String("metaWeblog.getRecentPosts"))
            return xmlrpcAnswer(m_posts);
        if (method == QLatin1String("wp.getPages"))
            return xmlrpcAnswer(m_pages);
        if (method == QLatin1String("mt.getPostCategories"))
            return xmlrpcAnswer(m_categories.value(paramsOf(request).value(0)));
        // The Atom road is a plain GET and has no XML-RPC method, so its override is looked up
        // under a fixed key, with a two-entry feed as the fallback.
        if (request.method == "GET" && request.target.startsWith("/atom/blog"))
            return m_hostile.value(QStringLiteral("Atom feed"),
                                   Response::ok(atomFeedBody({5, 6}), "application/atom+xml"));
        // Any method not scripted here gets an XML-RPC fault, so a road that calls an unexpected
        // method fails visibly.
        return Response::xmlrpcFault(-32601, QStringLiteral("server error. requested method %1 "
                                                            "does not exist.")
                                                 .arg(method));
    });
    QVERIFY(m_server->listen());
    m_list = new ActivityList(this);
    // A short retry interval keeps the tests quick whenever a road has to wait for a busy account.
    m_list->setRetryInterval(20);
    m_roads = new BlogRoads(*m_list, this);
    m_roads->setTimeOut(5);
    m_roads->setResponseTimeout(std::chrono::milliseconds(3000));
    // Spaces the per-post category requests 60 ms apart; categoriesOfEachPost relies on the road
    // still running after its posts road ends.
    m_roads->setCategoryPacing(std::chrono::milliseconds(60));
    connect(m_roads, &BlogRoads::jobCreated, this, [this](Job* job) {
        m_jobs.append(job);
        m_endings.append(watch(job));
        if (m_onJob)
            m_onJob(job);
    });
    // Blog and Account start their roads through this shared instance, so it has to point at the
    // test's roads.
    ServerRoads::setSharedInstance(m_roads);
}

void tst_RetrieveEntriesJob::cleanup()
{
    // Clears the shared pointer before the roads are deleted, so nothing can reach them
    // afterwards; the roads go before the list they were built on.
    ServerRoads::setSharedInstance(nullptr);
    delete m_roads;
    delete m_list;
    delete m_server;
    // Removes the settings keys tests may have set, so they do not leak into the next test.
    for (const char* key : {"num_entries", "keep_old_entries", "show_all_entries"})
        UserDefaults::sharedInstance().remove(QString::fromLatin1(key));
}

std::shared_ptr<Ending> tst_RetrieveEntriesJob::run(Blog& blog, bool pages)
{
    // A started road is detected by the job count growing, because jobCreated appends to m_jobs.
    const int before = static_cast<int>(m_jobs.size());
    const bool started = pages ? blog.retrievePages() : blog.retrieveEntries();
    if (!started || m_jobs.size() == before)
        return nullptr;
    auto ending = watch(m_jobs.last());
    // QVERIFY expands to a bare return, which cannot be used in a function returning a pointer;
    // the lambda records a failed wait and run still returns the ending.
    [&] { QVERIFY(waitForEnd(ending)); }();
    return ending;
}

void tst_RetrieveEntriesJob::postsIntoAnEmptyBlog()
{
    // Thirty posts are served although the default request asks for 20; all 30 end up in the blog.
    for (int id = 1; id <= 30; ++id)
        m_posts << serverPost(id, QStringLiteral("Post %1").arg(id));
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc.php"));
    // Counts entriesRetrieved notices posted for this blog only.
    int notices = 0;
    QObject observer;
    NotificationCenter::sharedInstance().observe(
        ModelNotifications::entriesRetrieved, &observer, [&](const Notification&) { ++notices; },
        setup.blog.get());

    const auto ending = run(*setup.blog);
    QVERIFY(ending);
    QCOMPARE(ending->endings, 1);
    QCOMPARE(ending->state, Job::State::Finished);
    QCOMPARE(setup.blog->entries().size(), 30);
    const EntryPtr seventh = setup.blog->entryWithID(QStringLiteral("7"));
    QVERIFY(seventh);
    QCOMPARE(seventh->title(), QStringLiteral("Post 7"));
    QCOMPARE(seventh->body(), QStringLiteral("<p>Post 7</p>"));
    QVERIFY(!seventh->hasFlag(Entry::LocalOnly));
    QVERIFY(!setup.account->isCritical());
    // The activity row is removed once the road ends, and the blog then no longer holds an entries
    // activity.
    QTRY_COMPARE(m_list->count(), 0);
    QVERIFY(!setup.blog->entriesActivity());
    // One batch of new entries, then the road's own notice.
    QCOMPARE(notices, 2);
    QTRY_COMPARE(m_events.events.size(), 1);
    // The add-on event carries the code 2 and the blog's name as its value.
    QCOMPARE(m_events.events.at(0).first, 2);
    QCOMPARE(m_events.events.at(0).second.toString(), QStringLiteral("Test Blog"));
    // WordPress sends categories with the posts: no per-post road follows.
    QCOMPARE(m_jobs.size(), 1);
}

// A merge of thousands of posts takes many slices; between two of them the
// program's timers (a cursor's blink, an animation, a progress) get their
// turn, as its windows' events do.
void tst_RetrieveEntriesJob::timersTurnBetweenTheMergesSlices()
{
    // The number asked for is set to the number served, so every one of the 4000 posts is
    // requested.
    constexpr int Posts = 4000;
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), Posts);
    for (int id = 1; id <= Posts; ++id)
        m_posts << serverPost(id, QStringLiteral("Post %1").arg(id));
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc.php"));
    QTimer ticking;
    ticking.setInterval(1);
    int ticks = 0;
    connect(&ticking, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Each slice's new entries join the blog at its end, and a view that
    // shows them asks for a repaint.
    int slices = 0;
    int slicesWithoutATick = 0;
    connect(setup.blog.get(), &Blog::entriesInserted, this, [&] {
        ++slices;
        // The first slice is skipped because the timer has only just started; after that, each
        // slice needs at least one tick since the previous one.
        if (slices > 1 && ticks == 0)
            ++slicesWithoutATick;
        ticks = 0;
        // An empty queued call stands for the repaint a view would post after new entries arrive.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    ticking.start();
    // The program's own loop, which waits only for the next event.
    QVERIFY(setup.blog->retrieveEntries());
    QVERIFY(!m_jobs.isEmpty());
    const auto ending = m_endings.last();
    QEventLoop loop;
    connect(m_jobs.last(), &Job::finished, &loop, &QEventLoop::quit);
    // A 60 s cap, so a road that never finishes cannot hang the test.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ticking.stop();
    QCOMPARE(ending->state, Job::State::Finished);
    QCOMPARE(setup.blog->entries().size(), Posts);
    // More than two slices proves the merge was really split; the count is printed on failure.
    QVERIFY2(slices > 2, qPrintable(QString::number(slices)));
    QCOMPARE(slicesWithoutATick, 0);
}

void tst_RetrieveEntriesJob::numberOfPostsAsked_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("asked");
    // Unset, zero and negative settings all fall back to asking for 20 posts; only a positive
    // value is sent as it is.
    QTest::newRow("unset") << QVariant() << "20";
    QTest::newRow("0") << QVariant(0) << "20";
    QTest::newRow("negative") << QVariant(-4) << "20";
    QTest::newRow("7") << QVariant(7) << "7";
}

void tst_RetrieveEntriesJob::numberOfPostsAsked()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, asked);
    if (setting.isValid())
        UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), setting);
    const BlogSetup setup = makeBlog(QStringLiteral("MetaWeblog"), m_server->url("/xmlrpc"));
    QVERIFY(run(*setup.blog));
    // The count is the fourth parameter of the first request, and the call has no other parameters
    // after it.
    const QStringList params = paramsOf(m_server->requests().at(0));
    QCOMPARE(params.value(3), asked);
    QCOMPARE(params.size(), 4);
}

void tst_RetrieveEntriesJob::pagesAskForTheirNumberToo()
{
    // Without a count WordPress lists ten pages only.
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), 50);
    for (int id = 100; id < 115; ++id)
        m_pages << serverPage(id, QStringLiteral("Page %1").arg(id));
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc"));
    const auto ending = run(*setup.blog, true);
    QVERIFY(ending);
    QCOMPARE(ending->state, Job::State::Finished);
    QCOMPARE(methodOf(m_server->requests().at(0)), QStringLiteral("wp.getPages"));
    QCOMPARE(paramsOf(m_server->requests().at(0)),
             (QStringList{"1", "joe", "s3cret &amp; &lt;pässword&gt;", "50"}));
    QCOMPARE(setup.blog->entries().size(), 15);
    for (const EntryPtr& page : setup.blog->entries())
        QCOMPARE(page->flag(), int(Entry::IsPage));
    QTRY_COMPARE(m_events.events.size(), 1);
}

void tst_RetrieveEntriesJob::refreshWithoutOldEntries()
{
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc"));
    for (int id = 1; id <= 3; ++id)
        m_posts << serverPost(id, QStringLiteral("Post %1").arg(id));
    m_pages << serverPage(10, QStringLiteral("About"));
    // The first two runs leave four entries: posts 1 to 3 and page 10.
    QVERIFY(run(*setup.blog));
    QVERIFY(run(*setup.blog, true));
    QCOMPARE(setup.blog->entries().size(), 4);
    auto draft = Entry::create(); // exists only here
    setup.blog->addEntry(draft);
    setup.blog->entryWithID(QStringLiteral("2"))->addFlag(Entry::ChangedLocally);
    // Saved and flushed so the entries have files on disk, which the next refresh must delete for
    // removed entries.
    QVERIFY(setup.blog->save());
    QVERIFY(setup.blog->store().flush());

    // Posts 2 and 3 are gone from the server, and the page is not in a post list.
    UserDefaults::sharedInstance().setValue(QStringLiteral("keep_old_entries"), false);
    // With keep_old_entries off the server now lists only post 1: post 3 is dropped along with its
    // file, post 2 stays because it changed locally, page 10 stays because a post list never
    // covers pages, and the local draft stays.
    m_posts = {serverPost(1, QStringLiteral("Post 1"))};
    const QString gone =
        setup.blog->store().folder() + QLatin1Char('/') + EntryFile::fileName(QStringLiteral("3"));
    QVERIFY(QFile::exists(gone));
    QVERIFY(run(*setup.blog));
    QStringList expected{"1", "10", "2", draft->uniqueID()};
    expected.sort();
    QCOMPARE(ids(setup.blog->entries()), expected);
    QVERIFY(!QFile::exists(gone));

    // With the default every entry stays.
    UserDefaults::sharedInstance().remove(QStringLiteral("keep_old_entries"));
    // With the default back, an empty pages list and a posts list holding only post 4 take nothing
    // away and just add 4.
    m_pages.clear();
    m_posts.clear();
    m_posts << serverPost(4, QStringLiteral("Post 4"));
    QVERIFY(run(*setup.blog, true));
    QVERIFY(run(*setup.blog));
    expected << QStringLiteral("4");
    expected.sort();
    QCOMPARE(ids(setup.blog->entries()), expected);
}

void tst_RetrieveEntriesJob::atomFeed()
{
    const BlogSetup setup = makeBlog(QStringLiteral("Atom 1.0"), m_server->url("/atom"));
    setup.blog->setServices(QVariantMap{{"service.post", m_server->url("/atom/blog").toString()}});
    const auto ending = run(*setup.blog);
    QVERIFY(ending);
    QCOMPARE(ending->state, Job::State::Finished);
    const TestHttpServer::Request& request = m_server->requests().at(0);
    // Without a num_entries setting the Atom request asks for 20 results through a query
    // parameter.
    QCOMPARE(request.target, QByteArray("/atom/blog?max-results=20"));
    // The credentials travel in an X-WSSE header that names the user.
    QVERIFY(request.header("X-WSSE").contains("Username=\"joe\""));
    QCOMPARE(ids(setup.blog->entries()), (QStringList{"5", "6"}));
    QCOMPARE(setup.blog->entryWithID(QStringLiteral("5"))->editURI(),
             QStringLiteral("http://peer.invalid/atom/blog/5"));
    // Pages are an XML-RPC road.
    QVERIFY(!setup.blog->retrievePages());
}

void tst_RetrieveEntriesJob::emptyListTurnsThePostsRoadOff()
{
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc"));
    // The server's post list is empty here, so the blog is marked as having zero entries.
    QVERIFY(run(*setup.blog));
    QVERIFY(setup.blog->hasZeroEntries());
    // After that the posts road refuses to start again, so the server sees only the first request.
    QVERIFY(!setup.blog->retrieveEntries());
    QCOMPARE(m_server->requests().size(), 1);
}

void tst_RetrieveEntriesJob::wrongAnswers_data()
{
    QTest::addColumn<bool>("pages");
    QTest::addColumn<Response>("answer");
    QTest::addColumn<QString>("message");

    // Each row gives the road, the bad answer and the exact message that the job and its error row
    // must show.
    QTest::newRow("posts not an array")
        << false << xmlrpcAnswer(QVariantMap{{"a", 1}})
        << "The response from the server did not contain valid data: Posts must be returned in "
           "an array.";
    QTest::newRow("pages not an array")
        << true << xmlrpcAnswer(QStringLiteral("x"))
        << "The response from the server did not contain valid data: Pages must be returned in "
           "an array.";
    QTest::newRow("fault") << false << Response::xmlrpcFault(403, QStringLiteral("Bad login."))
                           << "Bad login.";
    QTest::newRow("empty") << false << Response::empty() << "The server did not return data.";
}

void tst_RetrieveEntriesJob::wrongAnswers()
{
    QFETCH(bool, pages);
    QFETCH(Response, answer);
    QFETCH(QString, message);

    m_hostile.insert(pages ? QStringLiteral("wp.getPages")
                           : QStringLiteral("metaWeblog.getRecentPosts"),
                     answer);
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc"));
    // A local entry of the same kind as the road must survive a failed refresh even with
    // keep_old_entries off, since nothing is pruned on failure.
    const EntryPtr kept = Entry::create();
    kept->setUniqueID(QStringLiteral("77"));
    kept->setFlag(pages ? Entry::IsPage : 0);
    setup.blog->addEntry(kept);
    UserDefaults::sharedInstance().setValue(QStringLiteral("keep_old_entries"), false);
    const auto ending = run(*setup.blog, pages);
    QVERIFY(ending);
    QCOMPARE(ending->endings, 1);
    QCOMPARE(ending->message, message);
    QCOMPARE(errorRowMessage(*m_list), message);
    QCOMPARE(setup.blog->entries(), QList<EntryPtr>{kept});
    QVERIFY(!setup.account->isCritical());
    // The error row stays until cleared, and with it the road.
    QVERIFY(pages ? !setup.blog->retrievePages() : !setup.blog->retrieveEntries());
    // Stopping the error row clears the activity, after which the road may start again.
    m_list->itemAt(0)->stop();
    QTRY_VERIFY(!(pages ? setup.blog->pagesActivity() : setup.blog->entriesActivity()));
}

void tst_RetrieveEntriesJob::hostileServer_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<Response>("answer");
    // One row per road and misbehaviour, named as "road: kind"; the Trickle kind is left out of
    // every road.
    for (const char* road : {"posts", "pages", "per-post categories", "Atom posts"}) {
        for (const auto kind : Response::allMisbehaviours()) {
            if (kind == Response::Misbehaviour::Trickle)
                continue;
            QTest::addRow("%s: %s", road, Response::name(kind))
                << QString::fromLatin1(road) << Response::misbehaving(kind);
        }
    }
}

void tst_RetrieveEntriesJob::hostileServer()
{
    QFETCH(QString, road);
    QFETCH(Response, answer);
    const bool pages = road == QLatin1String("pages");
    const bool perPost = road == QLatin1String("per-post categories");
    const bool atom = road == QLatin1String("Atom posts");
    // A shorter response timeout, so the rows whose server never answers fail within half a
    // second.
    m_roads->setResponseTimeout(std::chrono::milliseconds(500));
    const BlogSetup setup =
        atom ? makeBlog(QStringLiteral("Atom 1.0"), m_server->url("/atom"))
             : makeBlog(perPost ? QStringLiteral("MovableType") : QStringLiteral("Wordpress"),
                        m_server->url("/xmlrpc"));
    if (atom)
        setup.blog->setServices(
            QVariantMap{{"service.post", m_server->url("/atom/blog").toString()}});
    const EntryPtr kept = Entry::create();
    kept->setUniqueID(QStringLiteral("77"));
    kept->setFlag(pages ? Entry::IsPage : 0);
    setup.blog->addEntry(kept);

    std::shared_ptr<Ending> ending;
    if (perPost) {
        // The posts come; the categories of the first one asked do not.
        for (int id = 1; id <= 3; ++id)
            m_posts << serverPost(id, QStringLiteral("Post %1").arg(id));
        m_hostile.insert(QStringLiteral("mt.getPostCategories"), answer);
        // The posts road itself succeeds; the job at index 1 is the categories road, which fails
        // on the first post it asks about.
        QVERIFY(run(*setup.blog));
        QCOMPARE(m_jobs.size(), 2);
        ending = m_endings.at(1);
        QVERIFY(waitForEnd(ending));
    } else {
        m_hostile.insert(atom    ? QStringLiteral("Atom feed")
                         : pages ? QStringLiteral("wp.getPages")
                                 : QStringLiteral("metaWeblog.getRecentPosts"),
                         answer);
        UserDefaults::sharedInstance().setValue(QStringLiteral("keep_old_entries"), false);
        ending = run(*setup.blog, pages);
        QVERIFY(ending);
    }
    QCOMPARE(ending->endings, 1);
    QCOMPARE(ending->state, Job::State::Failed);
    QVERIFY(!ending->message.isEmpty());
    QCOMPARE(errorRowMessage(*m_list), ending->message);
    QVERIFY(!setup.account->isCritical());
    if (perPost) {
        // Three fetched posts plus the kept entry, none of which gained a category from the broken
        // road.
        QCOMPARE(setup.blog->entries().size(), 4);
        for (const EntryPtr& post : setup.blog->entries())
            QVERIFY(post->categories().value_or(CategoryList()).isEmpty());
    } else {
        QCOMPARE(setup.blog->entries(), QList<EntryPtr>{kept});
        // A failed road reports no add-on event.
        QVERIFY(m_events.events.isEmpty());
    }
}

void tst_RetrieveEntriesJob::categoriesOfEachPost()
{
    // The per-post road finds the account free: it never waits for a retry.
    m_list->setRetryInterval(10 * 60 * 1000);
    for (int id = 1; id <= 3; ++id) {
        m_posts << serverPost(id, QStringLiteral("Post %1").arg(id));
        // Post n gets one primary category with id 10 + n and a name escaped as the server sends
        // it; the entry must hold the unescaped "&".
        m_categories.insert(QString::number(id),
                            {QVariantMap{{"categoryId", QString::number(10 + id)},
                                         {"categoryName", QStringLiteral("Cat &amp; %1").arg(id)},
                                         {"isPrimary", true}}});
    }
    const BlogSetup setup = makeBlog(QStringLiteral("MovableType"), m_server->url("/mt.cgi"));
    QList<double> progress;
    double maximum = 0;
    bool perPost = false;
    // Only the categories road is watched for progress, so the posts road's progress is ignored.
    m_onJob = [&](Job* job) {
        if (!qobject_cast<EntryCategoriesJob*>(job))
            return;
        perPost = true;
        connect(job, &Job::progressChanged, this, [&](double value, double max) {
            progress << value;
            maximum = max;
        });
    };
    QVERIFY(run(*setup.blog));
    QCOMPARE(m_jobs.size(), 2);
    QVERIFY(perPost);
    // Three requests, a pacing apart: it still runs.
    QVERIFY(setup.blog->entryCategoriesActivity());
    const auto ending = m_endings.at(1);
    QVERIFY(waitForEnd(ending));
    QCOMPARE(ending->state, Job::State::Finished);
    QCOMPARE(progress, (QList<double>{0, 1, 2, 3})); // the maximum is known from the start
    QCOMPARE(maximum, 3.0);
    // One posts request and then one categories request per post; each post is found by the id it
    // was asked with, so the order of those requests does not matter.
    QCOMPARE(m_server->requests().size(), 4);
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(methodOf(m_server->requests().at(i)), QStringLiteral("mt.getPostCategories"));
        const EntryPtr post =
            setup.blog->entryWithID(paramsOf(m_server->requests().at(i)).value(0));
        QVERIFY(post);
        const CategoryList list = post->categories().value_or(CategoryList());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0)->title(), QStringLiteral("Cat & %1").arg(post->uniqueID()));
        QVERIFY(list.at(0)->isPrimary());
    }
    QVERIFY(!setup.account->isCritical());
    QTRY_COMPARE(m_list->count(), 0);
}

void tst_RetrieveEntriesJob::categoriesRoadStopsAtTheFirstFailure()
{
    for (int id = 1; id <= 3; ++id)
        m_posts << serverPost(id, QStringLiteral("Post %1").arg(id));
    // Every categories call answers with a string instead of an array.
    m_hostile.insert(QStringLiteral("mt.getPostCategories"), xmlrpcAnswer(QStringLiteral("x")));
    const BlogSetup setup = makeBlog(QStringLiteral("MovableType 4"), m_server->url("/mt.cgi"));
    QVERIFY(run(*setup.blog));
    QCOMPARE(m_jobs.size(), 2);
    const auto ending = m_endings.at(1);
    QVERIFY(waitForEnd(ending));
    QCOMPARE(ending->endings, 1);
    QCOMPARE(ending->message,
             QStringLiteral("The response from the server did not contain valid data: Categories "
                            "must be returned as an array."));
    // Only the posts request and the first categories request reach the server: the road makes no
    // further calls after a failure.
    QCOMPARE(m_server->requests().size(), 2);
    QVERIFY(!setup.account->isCritical());
}

void tst_RetrieveEntriesJob::pagesOnlyForXmlRpcPageDrivers()
{
    // These drivers cannot fetch pages, so retrievePages refuses and no activity row is added.
    for (const char* driver : {"MovableType", "MetaWeblog", "Atom 1.0"}) {
        const BlogSetup setup = makeBlog(QString::fromLatin1(driver), m_server->url("/x"));
        QVERIFY2(!setup.blog->retrievePages(), driver);
    }
    QCOMPARE(m_list->count(), 0);
}

void tst_RetrieveEntriesJob::collectingStartsTheRoads()
{
    m_posts << serverPost(1, QStringLiteral("Post 1"));
    m_pages << serverPage(2, QStringLiteral("About"));
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc"));
    // collectEntries returns the blogs it started a road for; a null blog with no force covers the
    // account's blogs.
    QCOMPARE(setup.account->collectEntries(nullptr, false), QList<Blog*>{setup.blog.get()});
    QCOMPARE(m_jobs.size(), 1);
    QCOMPARE(setup.account->collectPages(setup.blog.get()), QList<Blog*>{setup.blog.get()});
    QCOMPARE(m_jobs.size(), 2);
    // The pages road waits for the posts road's account.
    QTRY_COMPARE(setup.blog->entries().size(), 2);
    QTRY_COMPARE(m_list->count(), 0);
    // With local entries and no force, nothing is fetched.
    QVERIFY(setup.account->collectEntries(setup.blog.get(), false).isEmpty());
    QCOMPARE(m_jobs.size(), 2);
}

void tst_RetrieveEntriesJob::blogGoingAwayStopsTheRoad()
{
    // The posts request never gets an answer, so the road stays open until the blog goes away.
    m_hostile.insert(QStringLiteral("metaWeblog.getRecentPosts"), Response::timeOut());
    BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_server->url("/xmlrpc"));
    QVERIFY(setup.blog->retrieveEntries());
    const auto ending = watch(m_jobs.last());
    // Waits until the request has reached the server, so the road really is in flight when the
    // blog is removed.
    QTRY_COMPARE(m_server->requests().size(), 1);
    setup.account->setBlogs({});
    // Removing the blog from the account and dropping the last reference held here cancels the
    // road, which ends without marking the account critical.
    setup.blog.reset();
    QVERIFY(waitForEnd(ending));
    QCOMPARE(ending->state, Job::State::Cancelled);
    QVERIFY(!setup.account->isCritical());
    QTRY_COMPARE(m_list->count(), 0);
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_RetrieveEntriesJob)
#include "tst_retrieveentriesjob.moc"
