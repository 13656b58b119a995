#include "AccountCallJob.h"
#include "AccountList.h"
#include "ActivityList.h"
#include "Attachment.h"
#include "AuthPrompter.h"
#include "BlogRoads.h"
#include "JobRoads.h"
#include "KeyChain.h"
#include "ManualClock.h"
#include "PasswordWait.h"
#include "RoadStarts.h"
#include "RoadTesting.h"
#include "TestSecretService.h"
#include "UploadRoad.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Every road that logs in waits for its account's keyring read before its
// first request: it never sends a password the keyring has not given yet,
// never sends one the keyring lacks (the login sheet asks), and says so on
// its row when the keyring is slow to answer.
using namespace plumet::test;

namespace {

const QString User = QStringLiteral("writer");
const QString KeyringPassword = QStringLiteral("from-the-keyring");

// A road that notes the password it finds when its work begins.
class RecordingJob : public AccountCallJob {
    Q_OBJECT
public:
    explicit RecordingJob(Account* account) : AccountCallJob(account, nullptr), account(account) {}
    int starts = 0;
    QString passwordAtStart;
    Account* account;

protected:
    void doStart() override
    {
        ++starts;
        passwordAtStart = account->password();
        succeed();
    }
    void callFinished(RESTCall*) override {}
};

// The login sheet, answered as the test says; it notes what it was asked.
class ScriptedSheet : public AuthPrompter {
public:
    ScriptedSheet() { AuthPrompter::setSharedInstance(this); }
    ~ScriptedSheet() override { AuthPrompter::setSharedInstance(nullptr); }
    void ask(const QString& caption, const QString& username, Completion done) override
    {
        captions << caption;
        usernames << username;
        const Answer answer = this->answer;
        QMetaObject::invokeMethod(
            &context, [done, answer] { done(answer); }, Qt::QueuedConnection);
    }
    Answer answer; // cancelled unless set
    QStringList captions, usernames;
    QObject context;
};

// What the server answers each method the roads send.
Response answerFor(const TestHttpServer::Request& request, const QUrl& site)
{
    const QString method = methodOf(request);
    const QVariantMap post{{QStringLiteral("postid"), QStringLiteral("123")},
                           {QStringLiteral("title"), QStringLiteral("Hello")},
                           {QStringLiteral("description"), QStringLiteral("<p>Hi</p>")},
                           {QStringLiteral("dateCreated"), QDateTime::currentDateTimeUtc()}};
    if (method == QLatin1String("blogger.getUsersBlogs"))
        return xmlrpcAnswer(
            QVariantList{QVariantMap{{QStringLiteral("blogid"), QStringLiteral("1")},
                                     {QStringLiteral("blogName"), QStringLiteral("Test Blog")},
                                     {QStringLiteral("url"), site.toString()}}});
    if (method == QLatin1String("blogger.getUserInfo"))
        return xmlrpcAnswer(QVariantMap{{QStringLiteral("userid"), QStringLiteral("7")},
                                        {QStringLiteral("nickname"), User}});
    if (method == QLatin1String("mt.getCategoryList"))
        return xmlrpcAnswer(
            QVariantList{QVariantMap{{QStringLiteral("categoryId"), QStringLiteral("3")},
                                     {QStringLiteral("categoryName"), QStringLiteral("News")}}});
    if (method == QLatin1String("mt.supportedTextFilters") ||
        method == QLatin1String("metaWeblog.getRecentPosts") ||
        method == QLatin1String("wp.getPages"))
        return xmlrpcAnswer(QVariantList{});
    if (method == QLatin1String("metaWeblog.newPost"))
        return xmlrpcAnswer(QStringLiteral("123"));
    if (method == QLatin1String("metaWeblog.getPost"))
        return xmlrpcAnswer(post);
    if (method == QLatin1String("mt.setPostCategories") ||
        method == QLatin1String("metaWeblog.editPost") ||
        method == QLatin1String("blogger.deletePost"))
        return xmlrpcAnswer(true);
    if (method == QLatin1String("metaWeblog.newMediaObject"))
        return xmlrpcAnswer(
            QVariantMap{{QStringLiteral("url"), site.resolved(QUrl("notes.txt")).toString()}});
    return Response::xmlrpcFault(-32601, QStringLiteral("unknown method ") + method);
}

// The password each request sent after the user name; empty when none went.
QStringList sentPasswords(const QList<TestHttpServer::Request>& requests)
{
    QStringList passwords;
    for (const auto& request : requests) {
        const QStringList params = paramsOf(request);
        const qsizetype user = params.indexOf(User);
        if (user >= 0)
            passwords << params.value(user + 1);
    }
    return passwords;
}

} // namespace

class tst_JobPasswords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aRoadWaitsForALateKeyringWhileTheLoopTurns();
    void aRoadCancelledWhileWaitingNeverStarts();
    void everyRoadSendsWhatTheKeyringHolds_data();
    void everyRoadSendsWhatTheKeyringHolds();
    void aPasswordTheKeyringLacksIsAskedForNeverSentEmpty_data();
    void aPasswordTheKeyringLacksIsAskedForNeverSentEmpty();
    void aSilentKeyringShowsOnTheRowThenTheRoadGivesUp();
    void theRowsStopButtonEndsTheWait();
    void aKeyringThatSwallowsEveryCallIsGivenUpInWords();
    // Last: it ends the keyring.
    void aKeyringThatFailsEndsTheRoadInItsWords();

private:
    // An account as read from the list: its password in the keyring (unless
    // `stored` is empty), not read yet.
    std::shared_ptr<Account> listedAccount(const QString& stored);
    // Starts `road` on the account's blog; `end` hears how it ended.
    bool startRoad(const QString& road, Account& account, const std::shared_ptr<RoadEnd>& end);
    void roadsTable();

    TestKeyring m_keyring;
    QTemporaryDir m_files;
    TestHttpServer* m_server = nullptr;
    ActivityList* m_list = nullptr;
    BlogRoads* m_roads = nullptr;
    UploadRoad* m_uploads = nullptr;
    AccountList* m_accounts = nullptr;
    int m_accountCount = 0;
};

void tst_JobPasswords::initTestCase()
{
    QString error;
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
    loadDrivers();
    JobRoads::install();
}

void tst_JobPasswords::init()
{
    m_server = new TestHttpServer(this);
    QVERIFY(m_server->listen());
    const QUrl site = m_server->url(QStringLiteral("/"));
    m_server->setHandler(
        [site](const TestHttpServer::Request& request) { return answerFor(request, site); });
    m_list = new ActivityList(this);
    m_list->setRetryInterval(50);
    m_roads = new BlogRoads(*m_list, this);
    ServerRoads::setSharedInstance(m_roads);
    m_accounts = new AccountList(this);
    m_uploads = new UploadRoad(*m_list, this);
    m_uploads->setAccountList(m_accounts);
    AttachmentUploads::setSharedInstance(m_uploads);
}

void tst_JobPasswords::cleanup()
{
    PasswordWait::setClock(nullptr);
    m_keyring.resume();
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 0, 15000);
    AttachmentUploads::setSharedInstance(nullptr);
    ServerRoads::setSharedInstance(nullptr);
    delete m_uploads;
    delete m_roads;
    delete m_list;
    delete m_accounts;
    delete m_server;
}

std::shared_ptr<Account> tst_JobPasswords::listedAccount(const QString& stored)
{
    // As unarchived: nothing read or given yet, at an address of its own so
    // that nothing read for another account serves it.
    auto account = std::make_shared<Account>();
    account->setAccountID(QStringLiteral("%1").arg(++m_accountCount, 32, 10, QLatin1Char('0')));
    account->setPluginKey(QStringLiteral("Wordpress"));
    account->setUrl(m_server->url(QStringLiteral("/xmlrpc.php")).toString() +
                    QStringLiteral("?account=%1").arg(m_accountCount));
    account->setUsername(User);
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("1"));
    blog->setTitle(QStringLiteral("Test Blog"));
    blog->setUrl(m_server->url(QStringLiteral("/")).toString());
    account->addBlog(blog);
    const QString service = KeyChain::serviceForAddress(account->url());
    if (!KeyChain::sharedInstance().setGenericPassword(stored, service, User))
        return nullptr;
    m_accounts->insertAccount(account, -1);
    return account;
}

void tst_JobPasswords::roadsTable()
{
    QTest::addColumn<QString>("road");
    for (const char* road :
         {"publish", "delete", "posts", "pages", "categories", "refresh", "upload"})
        QTest::newRow(road) << QString::fromLatin1(road);
}

bool tst_JobPasswords::startRoad(const QString& road, Account& account,
                                 const std::shared_ptr<RoadEnd>& end)
{
    Blog& blog = *account.blogs().first();
    if (road == QLatin1String("publish") || road == QLatin1String("delete")) {
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("Hello"));
        entry->setBody(QStringLiteral("<p>Hi</p>"));
        if (road == QLatin1String("delete")) {
            entry->setUniqueID(QStringLiteral("55"));
            entry->setFlag(0);
        }
        blog.addEntry(entry);
    }
    const QString path = m_files.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("some notes\n") <= 0)
        return false;
    file.close();
    return plumet::test::startRoad(road, account, *m_uploads, path, end);
}

void tst_JobPasswords::aRoadWaitsForALateKeyringWhileTheLoopTurns()
{
    const auto account = listedAccount(QStringLiteral("s3cret"));
    QVERIFY(account);
    QVERIFY(!account->passwordsLoaded());

    // The keyring answers late, as one waiting for its unlock prompt.
    QVERIFY(m_keyring.pause());
    RecordingJob job(account.get());
    job.setAutoDelete(false);
    job.start();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(0);
    // The loop turns, the windows would paint; the job waits for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 50, 15000);
    QVERIFY(!job.isFinished());
    QCOMPARE(job.starts, 0);
    QCOMPARE(KeyChain::sharedInstance().pendingCalls(), 1);

    // The answer comes: the job starts with the password read.
    QVERIFY(m_keyring.resume());
    QTRY_COMPARE_WITH_TIMEOUT(job.starts, 1, 15000);
    QCOMPARE(job.passwordAtStart, QStringLiteral("s3cret"));
    QCOMPARE(job.state(), Job::State::Finished);
    QVERIFY(account->passwordsLoaded());
}

void tst_JobPasswords::aRoadCancelledWhileWaitingNeverStarts()
{
    const auto account = listedAccount(QStringLiteral("p"));
    QVERIFY(account);
    QVERIFY(m_keyring.pause());
    RecordingJob job(account.get());
    job.setAutoDelete(false);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 1, 15000);
    job.cancel();
    QCOMPARE(job.state(), Job::State::Cancelled);

    QVERIFY(m_keyring.resume());
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(account->passwordsLoaded(), 15000);
    QCOMPARE(job.starts, 0);
}

void tst_JobPasswords::everyRoadSendsWhatTheKeyringHolds_data()
{
    roadsTable();
}

// Started the moment the program has read its accounts, before the keyring
// has answered: nothing goes out until it has, and then its password.
void tst_JobPasswords::everyRoadSendsWhatTheKeyringHolds()
{
    QFETCH(QString, road);
    const auto account = listedAccount(KeyringPassword);
    QVERIFY(account);
    QVERIFY(m_keyring.pause());
    auto end = std::make_shared<RoadEnd>();
    QVERIFY(startRoad(road, *account, end));
    QTRY_VERIFY_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls() > 0, 15000);
    QTest::qWait(200); // a request sent meanwhile would have arrived
    QCOMPARE(m_server->requests().size(), 0);
    QVERIFY(!end->ended);

    QVERIFY(m_keyring.resume());
    QTRY_VERIFY_WITH_TIMEOUT(end->ended, 30000);
    QVERIFY2(end->failure.isEmpty(), qPrintable(end->failure));
    const QStringList sent = sentPasswords(m_server->requests());
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent, QStringList(sent.size(), KeyringPassword));
}

void tst_JobPasswords::aPasswordTheKeyringLacksIsAskedForNeverSentEmpty_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("typed");
    for (const char* road :
         {"publish", "delete", "posts", "pages", "categories", "refresh", "upload"}) {
        QTest::addRow("%s, sheet cancelled", road) << QString::fromLatin1(road) << false;
        QTest::addRow("%s, password typed", road) << QString::fromLatin1(road) << true;
    }
}

void tst_JobPasswords::aPasswordTheKeyringLacksIsAskedForNeverSentEmpty()
{
    QFETCH(QString, road);
    QFETCH(bool, typed);
    const auto account = listedAccount(QString()); // the item was removed
    QVERIFY(account);
    ScriptedSheet sheet;
    if (typed)
        sheet.answer = {true, User, QStringLiteral("typed-on-the-sheet")};
    auto end = std::make_shared<RoadEnd>();
    QVERIFY(startRoad(road, *account, end));
    QTRY_VERIFY_WITH_TIMEOUT(end->ended, 30000);
    QCOMPARE(sheet.usernames, QStringList{User});
    QVERIFY2(sheet.captions.first().contains(account->url()), qPrintable(sheet.captions.first()));

    if (!typed) {
        // The road ends as stopped: no error row, and nothing was sent.
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(road == QLatin1String("refresh") || road == QLatin1String("upload") ||
                errorRowMessage(*m_list).isEmpty());
        QVERIFY2(road != QLatin1String("refresh") || end->failure == QLatin1String("cancelled"),
                 qPrintable(end->failure));
        return;
    }
    QVERIFY2(end->failure.isEmpty(), qPrintable(end->failure));
    const QStringList sent = sentPasswords(m_server->requests());
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent, QStringList(sent.size(), QStringLiteral("typed-on-the-sheet")));
    // The account keeps it in the keyring, as the account sheet would.
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 0, 15000);
    QCOMPARE(KeyChain::sharedInstance().genericPassword(KeyChain::serviceForAddress(account->url()),
                                                        User),
             QStringLiteral("typed-on-the-sheet"));
}

void tst_JobPasswords::aSilentKeyringShowsOnTheRowThenTheRoadGivesUp()
{
    ManualClock clock;
    PasswordWait::setClock(&clock);
    const auto account = listedAccount(KeyringPassword);
    QVERIFY(account);
    QVERIFY(m_keyring.pause());
    auto entry = Entry::create();
    entry->setTitle(QStringLiteral("Hello"));
    account->blogs().first()->addEntry(entry);
    const int flags = entry->flag();
    QVERIFY(entry->publish());
    const QPointer<ActivityItem> row = qobject_cast<ActivityItem*>(entry->publishActivity());
    QVERIFY(row);
    QTRY_VERIFY_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls() > 0, 15000);
    QTRY_VERIFY(clock.pendingCount() > 0);

    clock.advance(PasswordWait::NoticeDelayMs - 1);
    QCOMPARE(row->subStatus(), QStringLiteral("In queue..."));
    clock.advance(1);
    QCOMPARE(row->subStatus(), PasswordWait::waitingNotice());
    QVERIFY(row->isActive()); // with its stop button

    clock.advance(PasswordWait::GiveUpDelayMs - PasswordWait::NoticeDelayMs);
    QTRY_VERIFY(row && row->isError());
    QCOMPARE(row->errorMessage(), PasswordWait::noAnswerMessage());
    // Nothing sent, nothing changed.
    QCOMPARE(m_server->requests().size(), 0);
    QVERIFY(!entry->beingPublished());
    QCOMPARE(entry->flag(), flags);
}

void tst_JobPasswords::theRowsStopButtonEndsTheWait()
{
    ManualClock clock;
    PasswordWait::setClock(&clock);
    const auto account = listedAccount(KeyringPassword);
    QVERIFY(account);
    QVERIFY(m_keyring.pause());
    auto end = std::make_shared<RoadEnd>();
    QVERIFY(startRoad(QStringLiteral("posts"), *account, end));
    QPointer<ActivityItem> row =
        qobject_cast<ActivityItem*>(account->blogs().first()->entriesActivity());
    QVERIFY(row);
    QTRY_VERIFY(clock.pendingCount() > 0);
    clock.advance(PasswordWait::NoticeDelayMs);
    QCOMPARE(row->subStatus(), PasswordWait::waitingNotice());

    row->stop();
    QTRY_VERIFY(end->ended);
    QVERIFY(end->failure.isEmpty());
    QCOMPARE(clock.pendingCount(), 0); // the wait gave up nothing later either
    QVERIFY(m_keyring.resume());
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 0, 15000);
    QCOMPARE(m_server->requests().size(), 0);
    QVERIFY(!account->isCritical());
}

// The real thing, on the real clock: D-Bus may give up on the keyring before
// the road does, and the road says the same either way.
void tst_JobPasswords::aKeyringThatSwallowsEveryCallIsGivenUpInWords()
{
    const auto account = listedAccount(KeyringPassword);
    QVERIFY(account);
    QVERIFY(m_keyring.pause());
    auto end = std::make_shared<RoadEnd>();
    QVERIFY(startRoad(QStringLiteral("posts"), *account, end));
    const QPointer<ActivityItem> row =
        qobject_cast<ActivityItem*>(account->blogs().first()->entriesActivity());
    QVERIFY(row);
    QTRY_COMPARE_WITH_TIMEOUT(row->subStatus(), PasswordWait::waitingNotice(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(end->ended, PasswordWait::GiveUpDelayMs + 30000);
    QCOMPARE(end->failure, PasswordWait::noAnswerMessage());
    QCOMPARE(m_server->requests().size(), 0);
}

void tst_JobPasswords::aKeyringThatFailsEndsTheRoadInItsWords()
{
    const auto account = listedAccount(KeyringPassword);
    QVERIFY(account);
    m_keyring.stop();
    auto end = std::make_shared<RoadEnd>();
    QVERIFY(startRoad(QStringLiteral("publish"), *account, end));
    QTRY_VERIFY_WITH_TIMEOUT(end->ended, 60000);
    QVERIFY2(end->failure.startsWith(QStringLiteral("The keyring could not read the password: ")),
             qPrintable(end->failure));
    QVERIFY(end->failure.size() > 45); // the keyring's own words follow
    QCOMPARE(m_server->requests().size(), 0);
    // Not "no password": it is asked for again next time.
    QVERIFY(!account->passwordsLoaded());
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_JobPasswords)

#include "tst_jobpasswords.moc"
