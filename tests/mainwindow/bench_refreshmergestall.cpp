#include "Account.h"
#include "AccountList.h"
#include "Benchmark.h"
#include "BlogRoads.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "GuiWatchdog.h"
#include "KeyChain.h"
#include "RVEntriesView.h"
#include "RetrieveEntriesJob.h"
#include "RunningProgram.h"
#include "ServerRoads.h"
#include "TestHttpServer.h"
#include "TestSecretService.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <cstdio>

using namespace plumet::test;

// The longest stall of the running program's GUI thread while a blog shown
// in its main window is refreshed with 2,000 posts from a WordPress server:
// from the user's act (the click on an empty blog's row, which retrieves its
// posts; the Refresh command on a blog that has them) to the end of the
// retrieve and the entries list's repaint that shows its rows, and on for
// what the refresh leaves for later. Three kinds of refresh, each blog in
// turn: the first one (every post joins the blog and the list), then the
// main line, where every post was edited on the server since (each one is
// compared again, differs, and joins the list of differences, whose window
// comes forward), then one where nothing changed on the server. The changed
// refresh's time from the act to its end is printed too (total_ms): without
// the window the same refresh takes about a second. The server answers as WordPress 6.1
// does (its members, their order, its entities; see the recorded answers in
// tests/data), from a thread of its own, as a real server is no stall of
// ours. The anchor is the same probe over an idle event loop for as long.
class bench_RefreshMergeStall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refreshTwoThousand();
    void cleanupTestCase();

private:
    static constexpr int Posts = 2000;
    static constexpr int Rounds = 5;
    // The goal, on the medians: no refresh holds the thread for more than a
    // frame or two.
    static constexpr double StallGoalMs = 30;
    // A refresh of 2,000 changed posts, from the act to the end of its
    // merge: at most twice the same refresh without a window (about a
    // second).
    static constexpr double TotalGoalMs = 2000;

    struct Refresh {
        double stallMs;
        double elapsedMs;
        double endedMs; // from the act to the end of the retrieve
    };
    // One refresh of `blog` that `act` starts, watched to its end.
    Refresh refreshOnce(Blog* blog, const std::function<void()>& act, const char* what);
    void setAnswer(int round);

    TestKeyring m_keyring;
    QThread m_serverThread;
    TestHttpServer* m_server = nullptr;
    QMutex m_answerLock;
    QByteArray m_answer;
    std::unique_ptr<RunningProgram> m_program;
};

namespace {

// Text as WordPress escapes it in an XML-RPC string: an apostrophe too.
QByteArray wordpressText(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '\'':
            out += QLatin1String("&#039;");
            break;
        default:
            out += c;
        }
    }
    return out.toUtf8();
}

QByteArray member(const char* name, const QByteArray& value)
{
    return QByteArray("  <member><name>") + name + "</name><value>" + value + "</value></member>\n";
}

QByteArray string(const QString& text)
{
    return "<string>" + wordpressText(text) + "</string>";
}

QByteArray date(const QDateTime& at)
{
    return "<dateTime.iso8601>" +
           at.toUTC().toString(QStringLiteral("yyyyMMddTHH:mm:ss")).toUtf8() +
           "</dateTime.iso8601>";
}

// One post of metaWeblog.getRecentPosts as WordPress 6.1 writes it: the
// block editor's paragraphs, an apostrophe and an ampersand in the title,
// the tags' ampersand sent twice encoded; `round` changes its texts and its
// modification date.
QByteArray wordpressPost(int id, int round)
{
    const QDateTime created =
        QDateTime(QDate(2026, 12, 1), QTime(10, 30), QTimeZone::utc()).addSecs(-3600LL * 7 * id);
    const QDateTime modified = created.addSecs(3600LL * round);
    QString body;
    for (int p = 0; p < 6; ++p)
        body += QStringLiteral("<!-- wp:paragraph -->\n<p>Bob's paragraph %1 of post %2 (edit "
                               "%3): the morning market by the river, bread &amp; apples, herons "
                               "over the bridge, and <a href=\"https://example.org/%2\">a "
                               "link</a> to more of it.</p>\n<!-- /wp:paragraph -->\n\n")
                    .arg(p)
                    .arg(id)
                    .arg(round);
    const QString slug = QStringLiteral("its-cafe-creme-%1").arg(id);
    const QString link = QStringLiteral("http://127.0.0.1:8089/2026/12/01/%1/").arg(slug);
    QByteArray post = "  <value><struct>\n";
    post += member("dateCreated", date(created));
    post += member("userid", string(QStringLiteral("1")));
    post += member("postid", string(QString::number(id)));
    post += member("description", string(body));
    post +=
        member("title", string(QStringLiteral("It's Café & Crème %1, edit %2").arg(id).arg(round)));
    post += member("link", string(link));
    post += member("permaLink", string(link));
    post += member("categories",
                   "<array><data>\n  <value>" +
                       string(id % 3 ? QStringLiteral("Uncategorized") : QStringLiteral("Travel")) +
                       "</value>\n</data></array>");
    post += member("mt_excerpt", string(id % 4 ? QString() : QStringLiteral("An excerpt.")));
    post += member("mt_text_more", string(id % 4 ? QString() : QStringLiteral("Extended text.")));
    post += member("wp_more_text", string(QString()));
    post += member("mt_allow_comments", "<int>1</int>");
    post += member("mt_allow_pings", "<int>1</int>");
    post += member("mt_keywords", string(QStringLiteral("tag one, tag&amp;two")));
    post += member("wp_slug", string(slug));
    post += member("wp_password", string(QString()));
    post += member("wp_author_id", string(QStringLiteral("1")));
    post += member("wp_author_display_name", string(QStringLiteral("admin")));
    post += member("date_created_gmt", date(created));
    post += member("post_status", string(QStringLiteral("publish")));
    post += member("custom_fields", "<array><data>\n</data></array>");
    post += member("wp_post_format", string(QStringLiteral("standard")));
    post += member("date_modified", date(modified));
    post += member("date_modified_gmt", date(modified));
    post += member("sticky", "<boolean>0</boolean>");
    post += member("wp_post_thumbnail", "<int>0</int>");
    post += "</struct></value>\n";
    return post;
}

// A fault, as WordPress answers a call this benchmark does not script.
TestHttpServer::Response notScripted()
{
    return TestHttpServer::Response::xmlrpcFault(-32601,
                                                 QStringLiteral("server error. requested method "
                                                                "does not exist."));
}

} // namespace

void bench_RefreshMergeStall::setAnswer(int round)
{
    QByteArray answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  "
                        "<params>\n    <param>\n      <value>\n      <array><data>\n";
    for (int id = 1; id <= Posts; ++id)
        answer += wordpressPost(id, round);
    answer += "</data></array>\n      </value>\n    </param>\n  </params>\n</methodResponse>\n";
    const QMutexLocker lock(&m_answerLock);
    m_answer = std::move(answer);
}

void bench_RefreshMergeStall::initTestCase()
{
    QString error;
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
    setAnswer(0);

    // The server serves from a thread of its own.
    m_server = new TestHttpServer;
    m_server->setHandler([this](const TestHttpServer::Request& request) {
        if (!request.body.contains("<methodName>metaWeblog.getRecentPosts</methodName>"))
            return notScripted();
        const QMutexLocker lock(&m_answerLock);
        return TestHttpServer::Response::ok(m_answer, "text/xml; charset=UTF-8");
    });
    m_server->moveToThread(&m_serverThread);
    connect(&m_serverThread, &QThread::finished, m_server, &QObject::deleteLater);
    m_serverThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        m_server, [&] { listening = m_server->listen(); }, Qt::BlockingQueuedConnection);
    QVERIFY(listening);

    // An account of the server with a blog to show at the start, and one
    // empty blog for each round's first refresh.
    {
        AccountList accounts;
        AccountPtr account = Account::create();
        account->setTitle(QStringLiteral("WordPress"));
        account->setPluginKey(QStringLiteral("Wordpress"));
        account->setUrl(m_server->url(QStringLiteral("/xmlrpc.php")).toString());
        account->setUsername(QStringLiteral("admin"));
        account->setPassword(QStringLiteral("s3cret"));
        for (int b = 0; b <= Rounds; ++b) {
            auto blog = std::make_shared<Blog>();
            blog->setUniqueID(QString::number(b + 1));
            blog->setTitle(QStringLiteral("Blog %1").arg(b + 1));
            account->addBlog(blog);
        }
        accounts.insertAccount(account, -1);
        QVERIFY(accounts.saveAccounts(AccountList::defaultPath()));
        QVERIFY(turnUntil([] { return KeyChain::sharedInstance().pendingCalls() == 0; }, 20000));
    }
    // The user asked for 2,000 posts a refresh.
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), Posts);
    RunningProgram::selectRowAtStart(1);
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->launch(&error), qPrintable(error));
    turnFor(3000);
}

void bench_RefreshMergeStall::cleanupTestCase()
{
    m_program.reset();
    m_serverThread.quit();
    m_serverThread.wait();
}

namespace {

// Whether a list has painted the last change of its rows: a change of the
// model marks it, the end of a paint of the view clears the mark.
class PaintedChanges : public QObject {
public:
    PaintedChanges(QAbstractItemModel* model, QWidget* viewport) : m_viewport(viewport)
    {
        const auto mark = [this] { m_unpainted = true; };
        connect(model, &QAbstractItemModel::rowsInserted, this, mark);
        connect(model, &QAbstractItemModel::rowsRemoved, this, mark);
        connect(model, &QAbstractItemModel::modelReset, this, mark);
        connect(model, &QAbstractItemModel::dataChanged, this, mark);
        connect(model, &QAbstractItemModel::layoutChanged, this, mark);
        viewport->installEventFilter(this);
        m_clock.start();
    }
    ~PaintedChanges() override
    {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
    }
    bool unpainted() const { return m_unpainted; }
    // When the last paint ended, since made; -1 before.
    double lastPaintMs() const { return m_lastPaintMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_viewport || event->type() != QEvent::Paint || m_inside)
            return false;
        m_unpainted = false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        m_lastPaintMs = double(m_clock.nsecsElapsed()) / 1e6;
        return true;
    }

private:
    QPointer<QWidget> m_viewport;
    QElapsedTimer m_clock;
    bool m_unpainted = false;
    bool m_inside = false;
    double m_lastPaintMs = -1;
};

} // namespace

bench_RefreshMergeStall::Refresh
bench_RefreshMergeStall::refreshOnce(Blog* blog, const std::function<void()>& act, const char* what)
{
    BlogController* window = m_program->window();
    EntryArrayController* arranged = window->arrangedEntries();
    auto* roads = dynamic_cast<BlogRoads*>(ServerRoads::sharedInstance());
    if (!roads)
        qFatal("the program has no roads");
    QObject watch; // the connections below go with it
    bool ended = false;
    double endedMs = 0;
    Job::State state = Job::State::Waiting;
    GuiWatchdog watchdog;
    connect(roads, &BlogRoads::jobCreated, &watch, [&](Job* job) {
        auto* retrieve = qobject_cast<RetrieveEntriesJob*>(job);
        if (!retrieve || retrieve->blog() != blog)
            return;
        connect(job, &Job::finished, &watch, [&, job] {
            ended = true;
            endedMs = watchdog.elapsedMs();
            state = job->state();
        });
    });
    PaintedChanges painted(arranged, window->entriesView()->viewport());
    watchdog.start();
    act();
    if (!turnUntil([&] { return ended; }, 120000) || state != Job::State::Finished)
        qFatal("%s of \"%s\" did not end well", what, qPrintable(blog->title()));
    // The list paints what the refresh's last slices changed; rows that
    // changed out of sight need no paint.
    turnUntil([&] { return !painted.unpainted(); }, 1000);
    if (arranged->rowCount() < Posts)
        qFatal("%s of \"%s\" lists %d rows", what, qPrintable(blog->title()), arranged->rowCount());
    // What the refresh leaves for later counts too.
    const double stall =
        watchdog.watchUntil(std::max(int(GuiWatchdog::AfterActionMs), int(endedMs) + 1000));
    std::printf("  %s of %s: ended after %.0f ms, the longest stall %.1f ms%s\n", what,
                qPrintable(blog->title()), endedMs, stall, qPrintable(watchdog.gapsText()));
    std::fflush(stdout);
    return {stall, watchdog.elapsedMs(), endedMs};
}

void bench_RefreshMergeStall::refreshTwoThousand()
{
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    QCOMPARE(blogs.size(), Rounds + 1);
    QAction* refresh = m_program->window()->action(QStringLiteral("refresh"));
    QVERIFY(refresh);
    // The blog shown at the start is refreshed once, caches warm.
    refreshOnce(
        blogs.first().get(), [refresh] { refresh->trigger(); }, "a warm-up refresh");

    Comparison changed, first, unchanged;
    std::vector<double> changedTotalMs;
    int answerRound = 0;
    for (int round = 1; round <= Rounds; ++round) {
        Blog* blog = blogs.at(round).get();
        QVERIFY(blog->entries().isEmpty());
        Refresh ours = refreshOnce(
            blog, [&] { m_program->clickBlog(blog); }, "the first refresh");
        first.ours.runs.push_back(ours.stallMs);
        first.anchor.runs.push_back(idleStallMs(ours.elapsedMs));

        // Every post edited on the server since: each one is compared again.
        setAnswer(++answerRound);
        ours = refreshOnce(
            blog, [refresh] { refresh->trigger(); }, "every post changed");
        changed.ours.runs.push_back(ours.stallMs);
        changed.anchor.runs.push_back(idleStallMs(ours.elapsedMs));
        changedTotalMs.push_back(ours.endedMs);
        QCOMPARE(blog->entries().size(), Posts);

        ours = refreshOnce(
            blog, [refresh] { refresh->trigger(); }, "nothing changed");
        unchanged.ours.runs.push_back(ours.stallMs);
        unchanged.anchor.runs.push_back(idleStallMs(ours.elapsedMs));
        QCOMPARE(blog->entries().size(), Posts);
    }
    const QString anchor = QStringLiteral("the same probe over an idle event loop for as long");
    const auto worst = [](const Timings& timings) {
        return *std::max_element(timings.runs.begin(), timings.runs.end());
    };
    std::sort(changedTotalMs.begin(), changedTotalMs.end());
    const double totalMs = changedTotalMs[changedTotalMs.size() / 2];
    printComparison("gui_stall_refresh_merge_2000", anchor, changed,
                    QStringLiteral(" worst_ms=%1 total_ms=%2")
                        .arg(worst(changed.ours), 0, 'f', 2)
                        .arg(totalMs, 0, 'f', 0));
    printComparison("gui_stall_refresh_merge_2000_first", anchor, first,
                    QStringLiteral(" worst_ms=%1").arg(worst(first.ours), 0, 'f', 2));
    printComparison("gui_stall_refresh_merge_2000_unchanged", anchor, unchanged,
                    QStringLiteral(" worst_ms=%1").arg(worst(unchanged.ours), 0, 'f', 2));
    QVERIFY2(changed.ours.median() < StallGoalMs,
             qPrintable(QStringLiteral("a refresh of changed posts stalled the GUI thread %1 ms")
                            .arg(changed.ours.median())));
    QVERIFY2(totalMs < TotalGoalMs,
             qPrintable(QStringLiteral("a refresh of changed posts took %1 ms").arg(totalMs)));
    QVERIFY2(first.ours.median() < StallGoalMs,
             qPrintable(QStringLiteral("a first refresh stalled the GUI thread %1 ms")
                            .arg(first.ours.median())));
    QVERIFY2(unchanged.ours.median() < StallGoalMs,
             qPrintable(QStringLiteral("a refresh of unchanged posts stalled the GUI thread %1 ms")
                            .arg(unchanged.ours.median())));
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(bench_RefreshMergeStall)
#include "bench_refreshmergestall.moc"
