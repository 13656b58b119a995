#include "AccountList.h"
#include "ActivityList.h"
#include "AtomPubServer.h"
#include "Attachment.h"
#include "AttachmentLibrary.h"
#include "Blog.h"
#include "BlogRoads.h"
#include "Category.h"
#include "Entry.h"
#include "EntryCategoriesJob.h"
#include "EntryContent.h"
#include "Job.h"
#include "PLUMETPluginProtocol.h"
#include "PluginManager.h"
#include "PublishRoad.h"
#include "RestExchange.h"
#include "TestSecretService.h"
#include "UploadRoad.h"
#include "UserDefaults.h"
#include "WordPressPeer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace plumet::test;

// The roads of a blog's entries against real servers: WordPress 6.1 through
// each of the five XML-RPC drivers (posts, more than ten pages, the per-post
// categories of the Movable Type drivers, deletion, uploads fetched back byte
// for byte, publishing with an attachment), and the AtomPub server (the feed,
// deletion, refusals).
namespace {

constexpr int JobLimitMs = 120000;

const QStringList XmlRpcDrivers{"Wordpress", "MovableType 4", "TypePad", "MovableType",
                                "MetaWeblog"};
const QStringList PageDrivers{"Wordpress", "MovableType 4", "TypePad"};
const QStringList CategoryDrivers{"MovableType 4", "TypePad", "MovableType"};

struct Setup {
    std::shared_ptr<Account> account;
    std::shared_ptr<Blog> blog;
};

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The road's own steps whatever the file holds: a plain attachment, as
// pictures and movies go up in passes of their own.
AttachmentPtr plainAttachment(const QString& path)
{
    auto attachment = std::make_shared<Attachment>();
    attachment->initWithPath(path);
    return attachment;
}

QStringList sortedIDs(const QList<EntryPtr>& entries, int flag = -1)
{
    QStringList ids;
    for (const EntryPtr& entry : entries)
        if (flag < 0 || entry->hasFlag(flag) == (flag != 0))
            ids << entry->uniqueID();
    ids.sort();
    return ids;
}

// A library holding the attachments a test publishes with.
class Library : public AttachmentLibrary {
public:
    QHash<QString, AttachmentPtr> attachments;
    bool isLoaded() const override { return true; }
    AttachmentPtr attachmentForKey(const QString& key) override { return attachments.value(key); }
};

} // namespace

class tst_BlogRoadsPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void postsAndPagesIntoAnEmptyBlog_data();
    void postsAndPagesIntoAnEmptyBlog();
    void refreshKeepsLocalWork_data();
    void refreshKeepsLocalWork();
    void categoriesOfEachPost_data();
    void categoriesOfEachPost();
    void deletePostAndPage_data();
    void deletePostAndPage();
    void uploadsComeBackByteForByte_data();
    void uploadsComeBackByteForByte();
    void publishingUploadsAttachmentsFirst();
    void atomFeedAndDeletion();
    void atomMediaUpload_data();
    void atomMediaUpload();

private:
    Setup wordpressBlog(const QString& driver);
    Setup atomBlog();
    Job::State runRoad(const std::function<bool()>& start, QString* message = nullptr);
    QStringList serverIDs(const QString& type);
    QString logs() const { return QLatin1Char('\n') + m_peer.wordpress->logs(); }

    WordPressPeer m_peer;
    QTemporaryDir m_files;
    AtomPubServer* m_atom = nullptr;
    ActivityList* m_list = nullptr;
    BlogRoads* m_roads = nullptr;
    AccountList* m_accounts = nullptr;
    UploadRoad* m_uploads = nullptr;
    QList<QPointer<Job>> m_jobs;
};

void tst_BlogRoadsPeer::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.start(this, &error), qPrintable(error));
    // 120 posts in three categories and 15 pages besides WordPress's own.
    const QString seeded = m_peer.php(QStringLiteral(
        "$cats = [];\n"
        "foreach (['Alpha', 'Beta & Co', 'Gämma'] as $name) {\n"
        "  $term = wp_insert_term($name, 'category');\n"
        "  $cats[] = $term['term_id'];\n"
        "}\n"
        "for ($i = 1; $i <= 120; $i++)\n"
        "  wp_insert_post(['post_title' => \"Seeded post $i\", 'post_content' => \"<p>Body "
        "$i</p>\",\n"
        "    'post_status' => 'publish', 'post_category' => [$cats[$i % 3]],\n"
        "    'post_date' => date('Y-m-d H:i:s', 1700000000 + $i * 3600)]);\n"
        "for ($i = 1; $i <= 15; $i++)\n"
        "  wp_insert_post(['post_title' => \"Seeded page $i\", 'post_content' => \"<p>Page "
        "$i</p>\",\n"
        "    'post_status' => 'publish', 'post_type' => 'page']);\n"
        "echo 'seeded';"));
    QCOMPARE(seeded, QStringLiteral("seeded"));
    m_atom = new AtomPubServer(this);
    QVERIFY2(m_atom->start(), qPrintable(m_atom->problem()));
    QVERIFY(m_files.isValid());
}

void tst_BlogRoadsPeer::init()
{
    m_list = new ActivityList(this);
    m_list->setRetryInterval(20);
    m_roads = new BlogRoads(*m_list, this);
    m_roads->setCategoryPacing(std::chrono::milliseconds(5));
    connect(m_roads, &BlogRoads::jobCreated, this, [this](Job* job) { m_jobs.append(job); });
    ServerRoads::setSharedInstance(m_roads);
    m_accounts = new AccountList(this);
    m_uploads = new UploadRoad(*m_list, this);
    m_uploads->setAccountList(m_accounts);
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), 200);
}

void tst_BlogRoadsPeer::cleanup()
{
    ServerRoads::setSharedInstance(nullptr);
    delete m_roads;
    delete m_uploads;
    delete m_list;
    delete m_accounts;
    m_jobs.clear();
    for (const char* key : {"num_entries", "keep_old_entries"})
        UserDefaults::sharedInstance().remove(QString::fromLatin1(key));
}

QStringList tst_BlogRoadsPeer::serverIDs(const QString& type)
{
    QStringList ids = m_peer
                          .php(QStringLiteral("echo implode(',', get_posts(['numberposts' => -1, "
                                              "'post_type' => '%1', 'post_status' => 'any', "
                                              "'fields' => 'ids']));")
                                   .arg(type))
                          .split(QLatin1Char(','), Qt::SkipEmptyParts);
    ids.sort();
    return ids;
}

Setup tst_BlogRoadsPeer::wordpressBlog(const QString& driver)
{
    Setup setup;
    setup.account = Account::create();
    setup.account->setPluginKey(driver);
    setup.account->setUrl(m_peer.wordpress->xmlrpcUrl().toString());
    setup.account->setUsername(m_peer.wordpress->username());
    setup.account->setPassword(m_peer.wordpress->password());
    setup.blog = std::make_shared<Blog>();
    setup.blog->setUniqueID(QStringLiteral("1"));
    setup.blog->setTitle(m_peer.wordpress->blogTitle());
    setup.account->addBlog(setup.blog);
    m_accounts->insertAccount(setup.account, -1);
    return setup;
}

Setup tst_BlogRoadsPeer::atomBlog()
{
    Setup setup;
    setup.account = Account::create();
    setup.account->setPluginKey(QStringLiteral("Atom 1.0"));
    setup.account->setUrl(m_atom->serviceUrl().toString());
    setup.account->setUsername(m_atom->username());
    setup.account->setPassword(m_atom->password());
    setup.blog = std::make_shared<Blog>();
    setup.blog->setUniqueID(QStringLiteral("blog"));
    setup.blog->setTitle(m_atom->blogTitle());
    setup.blog->setServices(QVariantMap{{"service.post", m_atom->collectionUrl().toString()},
                                        {"service.feed", m_atom->collectionUrl().toString()}});
    setup.account->addBlog(setup.blog);
    return setup;
}

// Starts a road and waits for every job it made, the per-post road included.
Job::State tst_BlogRoadsPeer::runRoad(const std::function<bool()>& start, QString* message)
{
    m_jobs.clear();
    if (!start())
        return Job::State::Waiting;
    Job::State state = Job::State::Finished;
    QString error;
    for (int i = 0; i < m_jobs.size(); ++i) {
        Job* job = m_jobs.at(i);
        if (!job)
            continue;
        bool ended = job->isFinished();
        if (!ended) {
            connect(job, &Job::finished, this, [&, job] {
                ended = true;
                if (job->state() != Job::State::Finished) {
                    state = job->state();
                    error = job->error() ? job->error()->message : QString();
                }
            });
            if (!QTest::qWaitFor([&] { return ended; }, JobLimitMs))
                return Job::State::Waiting;
        }
    }
    if (message)
        *message = error;
    return state;
}

void tst_BlogRoadsPeer::postsAndPagesIntoAnEmptyBlog_data()
{
    QTest::addColumn<QString>("driver");
    for (const QString& driver : XmlRpcDrivers)
        QTest::newRow(qPrintable(driver)) << driver;
}

void tst_BlogRoadsPeer::postsAndPagesIntoAnEmptyBlog()
{
    QFETCH(QString, driver);
    const Setup setup = wordpressBlog(driver);
    QString message;
    // Categories come per post with some drivers: those rows are for another test.
    m_roads->setCategoryPacing(std::chrono::milliseconds(0));
    QCOMPARE(runRoad([&] { return setup.blog->retrieveEntries(); }, &message),
             Job::State::Finished);
    QVERIFY2(message.isEmpty(), qPrintable(message + logs()));
    const QStringList posts = serverIDs(QStringLiteral("post"));
    QVERIFY(posts.size() > 120);
    QCOMPARE(sortedIDs(setup.blog->entries()), posts);
    const EntryPtr seeded = setup.blog->entryWithID(
        m_peer.php(QStringLiteral("echo get_page_by_title('Seeded post 7', OBJECT, 'post')->ID;")));
    QVERIFY(seeded);
    QCOMPARE(seeded->body(), QStringLiteral("<p>Body 7</p>"));

    const bool pages = PageDrivers.contains(driver);
    QCOMPARE(runRoad([&] { return setup.blog->retrievePages(); }, &message),
             pages ? Job::State::Finished : Job::State::Waiting);
    if (!pages)
        return;
    // More than the ten pages WordPress lists when it is not told how many.
    const QStringList serverPages = serverIDs(QStringLiteral("page"));
    QVERIFY(serverPages.size() > 10);
    QCOMPARE(sortedIDs(setup.blog->entries(), Entry::IsPage), serverPages);
    QCOMPARE(setup.blog->entries().size(), posts.size() + serverPages.size());
    QVERIFY(!setup.account->isCritical());
}

void tst_BlogRoadsPeer::refreshKeepsLocalWork_data()
{
    QTest::addColumn<QString>("driver");
    for (const QString& driver : XmlRpcDrivers)
        QTest::newRow(qPrintable(driver)) << driver;
}

void tst_BlogRoadsPeer::refreshKeepsLocalWork()
{
    QFETCH(QString, driver);
    const bool pages = PageDrivers.contains(driver);
    const QString victimPost = m_peer.php(QStringLiteral(
        "echo wp_insert_post(['post_title' => 'Going', 'post_status' => 'publish']);"));
    const QString victimPage = m_peer.php(QStringLiteral(
        "echo wp_insert_post(['post_title' => 'Going page', 'post_status' => 'publish', "
        "'post_type' => 'page']);"));
    const Setup setup = wordpressBlog(driver);
    QCOMPARE(runRoad([&] { return setup.blog->retrieveEntries(); }), Job::State::Finished);
    if (pages)
        QCOMPARE(runRoad([&] { return setup.blog->retrievePages(); }), Job::State::Finished);
    QVERIFY(setup.blog->hasEntryWithID(victimPost));
    QCOMPARE(setup.blog->hasEntryWithID(victimPage), pages);
    auto draft = Entry::create();
    draft->setTitle(QStringLiteral("Local draft"));
    setup.blog->addEntry(draft);
    const EntryPtr changed = setup.blog->entries().value(3);
    QVERIFY(changed && !changed->hasFlag(Entry::IsPage));
    changed->setBody(QStringLiteral("<p>My unpublished edit</p>"));
    changed->addFlag(Entry::ChangedLocally);

    // Gone from the server; the changed post too.
    m_peer.php(
        QStringLiteral("wp_delete_post(%1, true); wp_delete_post(%2, true); wp_delete_post(%3, "
                       "true);")
            .arg(victimPost, victimPage, changed->uniqueID()));
    UserDefaults::sharedInstance().setValue(QStringLiteral("keep_old_entries"), true);
    QCOMPARE(runRoad([&] { return setup.blog->retrieveEntries(); }), Job::State::Finished);
    QVERIFY(setup.blog->hasEntryWithID(victimPost));

    UserDefaults::sharedInstance().setValue(QStringLiteral("keep_old_entries"), false);
    const int pagesBefore =
        static_cast<int>(sortedIDs(setup.blog->entries(), Entry::IsPage).size());
    QCOMPARE(runRoad([&] { return setup.blog->retrieveEntries(); }), Job::State::Finished);
    QVERIFY(!setup.blog->hasEntryWithID(victimPost));
    QVERIFY(setup.blog->hasEntryWithID(draft->uniqueID()));
    QVERIFY(setup.blog->hasEntryWithID(changed->uniqueID()));
    QCOMPARE(changed->body(), QStringLiteral("<p>My unpublished edit</p>"));
    // The posts road leaves every page, the gone one too, to the pages road.
    QCOMPARE(sortedIDs(setup.blog->entries(), Entry::IsPage).size(), pagesBefore);
    if (!pages)
        return;
    QCOMPARE(runRoad([&] { return setup.blog->retrievePages(); }), Job::State::Finished);
    QVERIFY(!setup.blog->hasEntryWithID(victimPage));
    QCOMPARE(sortedIDs(setup.blog->entries(), Entry::IsPage), serverIDs(QStringLiteral("page")));
    QVERIFY(setup.blog->hasEntryWithID(draft->uniqueID()));
}

void tst_BlogRoadsPeer::categoriesOfEachPost_data()
{
    QTest::addColumn<QString>("driver");
    for (const QString& driver : CategoryDrivers)
        QTest::newRow(qPrintable(driver)) << driver;
}

void tst_BlogRoadsPeer::categoriesOfEachPost()
{
    QFETCH(QString, driver);
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), 12);
    const Setup setup = wordpressBlog(driver);
    QString message;
    QCOMPARE(runRoad([&] { return setup.blog->retrieveEntries(); }, &message),
             Job::State::Finished);
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(m_jobs.size(), 2);
    QVERIFY(qobject_cast<EntryCategoriesJob*>(m_jobs.at(1).data()) || !m_jobs.at(1));
    QCOMPARE(setup.blog->entries().size(), 12);
    for (const EntryPtr& post : setup.blog->entries()) {
        QStringList local;
        for (const CategoryPtr& category : post->categories().value_or(CategoryList()))
            if (category->isCategory())
                local << category->title() + QLatin1Char('=') + category->uniqueID();
        local.sort();
        QStringList server =
            m_peer
                .php(QStringLiteral("foreach (get_the_category(%1) as $c) echo "
                                    "html_entity_decode($c->name, ENT_QUOTES, 'UTF-8'), '=', "
                                    "$c->term_id, \"\\n\";")
                         .arg(post->uniqueID()))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        server.sort();
        QCOMPARE(local, server);
    }
    QVERIFY(!setup.account->isCritical());
}

void tst_BlogRoadsPeer::deletePostAndPage_data()
{
    QTest::addColumn<QString>("driver");
    for (const QString& driver : XmlRpcDrivers)
        QTest::newRow(qPrintable(driver)) << driver;
}

void tst_BlogRoadsPeer::deletePostAndPage()
{
    QFETCH(QString, driver);
    const Setup setup = wordpressBlog(driver);
    QList<std::pair<QString, bool>> victims{
        {m_peer.php(
             QStringLiteral("echo wp_insert_post(['post_title' => 'Doomed', 'post_status' => "
                            "'publish']);")),
         false}};
    if (PageDrivers.contains(driver))
        victims.append(
            {m_peer.php(QStringLiteral("echo wp_insert_post(['post_title' => 'Doomed page', "
                                       "'post_status' => 'publish', 'post_type' => "
                                       "'page']);")),
             true});
    for (const auto& [id, page] : victims) {
        auto entry = Entry::create();
        entry->setUniqueID(id);
        entry->setTitle(QStringLiteral("Doomed"));
        entry->setFlag(page ? Entry::IsPage : 0);
        setup.blog->addEntry(entry);
        QVERIFY(setup.blog->save(*entry));
        QString message;
        QCOMPARE(runRoad([&] { return entry->deleteFromServer(); }, &message),
                 Job::State::Finished);
        QVERIFY2(message.isEmpty(), qPrintable(message + logs()));
        QVERIFY(!setup.blog->hasEntryWithID(id));
        const QString status =
            m_peer.php(QStringLiteral("echo get_post_status(%1) ?: 'gone';").arg(id));
        QVERIFY2(status == QLatin1String("trash") || status == QLatin1String("gone"),
                 qPrintable(status));
    }
    // A post the server does not have: a fault, and the entry stays.
    auto ghost = Entry::create();
    ghost->setUniqueID(QStringLiteral("999999"));
    setup.blog->addEntry(ghost);
    QString message;
    QCOMPARE(runRoad([&] { return ghost->deleteFromServer(); }, &message), Job::State::Failed);
    QVERIFY(!message.isEmpty());
    QVERIFY(setup.blog->hasEntryWithID(QStringLiteral("999999")));
    QVERIFY(!setup.account->isCritical());
}

void tst_BlogRoadsPeer::uploadsComeBackByteForByte_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size"); // 0: a PNG picture
    for (const QString& driver : XmlRpcDrivers)
        QTest::addRow("png, %s", qPrintable(driver)) << driver << "picture.png" << 0;
    QTest::newRow("20 MB") << "Wordpress"
                           << "big archive.zip" << 20 * 1024 * 1024;
    QTest::newRow("non-ASCII name") << "Wordpress"
                                    << "Grüße café 日本.png" << 0;
}

void tst_BlogRoadsPeer::uploadsComeBackByteForByte()
{
    QFETCH(QString, driver);
    QFETCH(QString, name);
    QFETCH(int, size);
    QByteArray bytes = size ? QByteArray(size, Qt::Uninitialized) : pngBytes(64, 48);
    for (int i = 0; size && i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) % 251);
    const QString path = m_files.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const Setup setup = wordpressBlog(driver);
    AttachmentPtr attachment = plainAttachment(path);
    attachment->setAccountID(setup.account->accountID());
    attachment->setBlogID(setup.blog->uniqueID());
    QString failure;
    bool ended = false;
    m_uploads->upload(
        attachment, [&] { ended = true; },
        [&](const QString& message) {
            failure = message;
            ended = true;
        });
    QVERIFY(QTest::qWaitFor([&] { return ended; }, JobLimitMs));
    QVERIFY2(failure.isEmpty(), qPrintable(failure + logs()));
    const QUrl address(attachment->uploadPath());
    QVERIFY2(address.isValid() && address.path().contains(QLatin1String("/wp-content/uploads/")),
             qPrintable(attachment->uploadPath()));
    RestExchange fetch(address);
    fetch.limit = std::chrono::seconds(60);
    const RestExchange::Result result = fetch.run();
    QVERIFY2(result.ok(), qPrintable(result.problem));
    QCOMPARE(result.body.size(), bytes.size());
    QVERIFY(result.body == bytes);
}

void tst_BlogRoadsPeer::publishingUploadsAttachmentsFirst()
{
    const Setup setup = wordpressBlog(QStringLiteral("Wordpress"));
    const QString path = m_files.filePath(QStringLiteral("in a post.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(20, 20));
    file.close();
    AttachmentPtr attachment = plainAttachment(path);
    attachment->setAccountID(setup.account->accountID());
    attachment->setBlogID(setup.blog->uniqueID());
    Library library;
    library.attachments.insert(attachment->uniqueID(), attachment);
    AttachmentLibrary::setSharedInstance(&library);
    AttachmentUploads::setSharedInstance(m_uploads);

    auto entry = Entry::create();
    entry->setTitle(QStringLiteral("With a picture"));
    entry->setBody(QStringLiteral("<p>Look: %1</p>").arg(attachment->uniqueID()));
    entry->addKeyToAttachments(attachment->uniqueID());
    setup.blog->addEntry(entry);
    QVERIFY(entry->publish());
    QVERIFY(QTest::qWaitFor([&] { return !entry->beingPublished(); }, JobLimitMs));
    AttachmentUploads::setSharedInstance(nullptr);
    AttachmentLibrary::setSharedInstance(nullptr);

    QVERIFY2(!entry->hasFlag(Entry::LocalOnly), qPrintable(logs()));
    QVERIFY(!attachment->uploadPath().isEmpty());
    const QString content =
        m_peer.php(QStringLiteral("echo get_post(%1)->post_content;").arg(entry->uniqueID()));
    QVERIFY2(content.contains(QUrl(attachment->uploadPath()).path()), qPrintable(content));
    QVERIFY(!content.contains(attachment->uniqueID()));
}

void tst_BlogRoadsPeer::atomFeedAndDeletion()
{
    // Three entries put on the server by the publishing road.
    const Setup writer = atomBlog();
    for (int i = 1; i <= 3; ++i) {
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("Atom entry %1").arg(i));
        entry->setBody(QStringLiteral("<p>Atom body %1</p>").arg(i));
        writer.blog->addEntry(entry);
        QVERIFY(entry->publish());
        QVERIFY(QTest::qWaitFor([&] { return !entry->beingPublished(); }, JobLimitMs));
        QVERIFY2(!entry->hasFlag(Entry::LocalOnly), qPrintable(m_atom->logs()));
    }
    QStringList stored = m_atom->storedEntryIds();
    stored.sort();
    QCOMPARE(stored.size(), 3);

    const Setup reader = atomBlog();
    QString message;
    QCOMPARE(runRoad([&] { return reader.blog->retrieveEntries(); }, &message),
             Job::State::Finished);
    QVERIFY2(message.isEmpty(), qPrintable(message + m_atom->logs()));
    QCOMPARE(sortedIDs(reader.blog->entries()), stored);
    QVERIFY(m_atom->logs().contains(QLatin1String("max-results=200")));

    const EntryPtr doomed = reader.blog->entries().value(0);
    QVERIFY(!doomed->editURI().isEmpty());
    QCOMPARE(runRoad([&] { return doomed->deleteFromServer(); }, &message), Job::State::Finished);
    QVERIFY(!m_atom->storedEntryIds().contains(doomed->uniqueID()));
    QVERIFY(!reader.blog->hasEntryWithID(doomed->uniqueID()));

    // Deleting it again: the server answers 404, and nothing is removed here.
    auto again = Entry::create();
    again->setUniqueID(doomed->uniqueID());
    again->setEditURI(doomed->editURI());
    reader.blog->addEntry(again);
    QCOMPARE(runRoad([&] { return again->deleteFromServer(); }, &message), Job::State::Failed);
    QVERIFY(!message.isEmpty());
    QVERIFY(reader.blog->hasEntryWithID(doomed->uniqueID()));

    // A server failing with 500 and no word: the entry stays on both sides.
    stored.removeOne(doomed->uniqueID());
    const EntryPtr kept = reader.blog->entryWithID(stored.value(0));
    QVERIFY(kept);
    QVERIFY(m_atom->setDeletesFail(true));
    QCOMPARE(runRoad([&] { return kept->deleteFromServer(); }, &message), Job::State::Failed);
    QVERIFY(m_atom->setDeletesFail(false));
    QVERIFY2(!message.isEmpty(), qPrintable(m_atom->logs()));
    QVERIFY(m_atom->logs().contains(QLatin1String("DELETE")));
    QVERIFY(m_atom->storedEntryIds().contains(kept->uniqueID()));
    QVERIFY(reader.blog->hasEntryWithID(kept->uniqueID()));
    QVERIFY(!kept->hasFlag(Entry::BeingDeleted));
}

void tst_BlogRoadsPeer::atomMediaUpload_data()
{
    QTest::addColumn<bool>("toMedia");     // else to the entry collection
    QTest::addColumn<QString>("password"); // empty: the right one
    QTest::addColumn<QString>("message");  // empty: uploaded
    QTest::newRow("media collection") << true << QString() << QString();
    QTest::newRow("entry collection refuses the type")
        << false << QString()
        << "The selected upload destination does not allow uploads of type image/png. The server "
           "said: \u201cAn entry must be sent as application/atom+xml, not image/png\u201d.";
    QTest::newRow("wrong password")
        << true << "not the password"
        << "The server does not allow access to the provided web address. The server said: "
           "\u201cInvalid login\u201d.";
}

// The Atom driver writes no media entry: the file goes up as it is, and comes
// back from the address the server's answer names, byte for byte.
void tst_BlogRoadsPeer::atomMediaUpload()
{
    QFETCH(bool, toMedia);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const Setup setup = atomBlog();
    m_accounts->insertAccount(setup.account, -1);
    if (!password.isEmpty())
        setup.account->setPassword(password);
    QVariantMap services = setup.blog->services();
    services.insert(QStringLiteral("service.upload"),
                    (toMedia ? m_atom->mediaCollectionUrl() : m_atom->collectionUrl()).toString());
    setup.blog->setServices(services);
    const QByteArray bytes = pngBytes(40, 30);
    const QString path = m_files.filePath(QStringLiteral("Grüße café.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    AttachmentPtr attachment = plainAttachment(path);
    attachment->setAccountID(setup.account->accountID());
    attachment->setBlogID(setup.blog->uniqueID());
    QString failure;
    bool ended = false;
    m_uploads->upload(
        attachment, [&] { ended = true; },
        [&](const QString& said) {
            failure = said;
            ended = true;
        });
    QVERIFY(QTest::qWaitFor([&] { return ended; }, JobLimitMs));
    QCOMPARE(failure, message);
    if (!message.isEmpty()) {
        QVERIFY(attachment->uploadPath().isEmpty());
        return;
    }

    const QUrl address(attachment->uploadPath());
    QVERIFY2(address.path().startsWith(m_atom->mediaCollectionUrl().path() + QLatin1Char('/')),
             qPrintable(attachment->uploadPath() + m_atom->logs()));
    PLUMETPluginProtocol* atom = PluginManager::sharedInstance().pluginForKey("Atom 1.0");
    QVERIFY(atom);
    RestExchange fetch(address);
    fetch.headers = RESTCall::headerList(
        atom->authenticationHeaders(address, m_atom->username(), m_atom->password()));
    const RestExchange::Result result = fetch.run();
    QVERIFY2(result.ok(), qPrintable(result.problem + m_atom->logs()));
    QVERIFY(result.body == bytes);
    // Its media link entry carries the name the Slug gave.
    RestExchange entry(QUrl(address.toString().chopped(4)));
    entry.headers = RESTCall::headerList(
        atom->authenticationHeaders(entry.url, m_atom->username(), m_atom->password()));
    const RestExchange::Result linkEntry = entry.run();
    QVERIFY2(linkEntry.ok(), qPrintable(linkEntry.problem + m_atom->logs()));
    QVERIFY2(QString::fromUtf8(linkEntry.body).contains(QStringLiteral("Grüße café.png")),
             linkEntry.body.constData());
    QVERIFY(linkEntry.body.contains("image/png"));
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_BlogRoadsPeer)
#include "tst_blogroadspeer.moc"
