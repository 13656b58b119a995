#include "AuthPrompter.h"
#include "CertificateTrustStore.h"
#include "HttpErrors.h"
#include "RESTCall.h"
#include "RecordingDelegate.h"
#include "SecurityPrompter.h"
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

using plumet::test::TestHttpServer;
using Response = TestHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Answers login questions from a script and records the captions.
class ScriptedPrompter : public AuthPrompter {
public:
    ScriptedPrompter() { AuthPrompter::setSharedInstance(this); }
    ~ScriptedPrompter() override { AuthPrompter::setSharedInstance(nullptr); }
    void ask(const QString& caption, const QString& username, Completion done) override
    {
        captions << caption;
        prefilledUsernames << username;
        const Answer answer = answers.isEmpty() ? Answer{} : answers.takeFirst();
        QMetaObject::invokeMethod(
            &context, [done, answer] { done(answer); }, Qt::QueuedConnection);
    }
    QList<Answer> answers;
    QStringList captions;
    QStringList prefilledUsernames;
    QObject context;
};

// Answers the security questions from a script and records what was asked.
class ScriptedSecurityPrompter : public SecurityPrompter {
public:
    explicit ScriptedSecurityPrompter(bool accept) : answer(accept)
    {
        SecurityPrompter::setSharedInstance(this);
    }
    ~ScriptedSecurityPrompter() override { SecurityPrompter::setSharedInstance(nullptr); }
    void askToTrustCertificate(const CertificateProblem& problem, Completion done) override
    {
        certificateQuestions << problem;
        reply(std::move(done));
    }
    bool answer;
    QList<CertificateProblem> certificateQuestions;
    QObject context;

private:
    void reply(Completion done)
    {
        QMetaObject::invokeMethod(
            &context, [done, yes = answer] { done(yes); }, Qt::QueuedConnection);
    }
};

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QMap<QByteArray, QByteArray> digestFields(const QByteArray& header)
{
    QMap<QByteArray, QByteArray> fields;
    QByteArray rest = header.mid(header.indexOf(' ') + 1);
    for (const QByteArray& part : rest.split(',')) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.startsWith('"'))
            value = value.mid(1, value.size() - 2);
        fields.insert(part.left(eq).trimmed(), value);
    }
    return fields;
}

// A server that wants user "writer" with password "pässword" by Basic or Digest.
TestHttpServer::Handler loginHandler(const QByteArray& scheme)
{
    return [scheme](const TestHttpServer::Request& request) {
        const QByteArray given = request.header("Authorization");
        const QByteArray user = "writer";
        const QByteArray password = QStringLiteral("pässword").toUtf8();
        bool accepted = false;
        if (scheme == "Basic") {
            accepted = given == "Basic " + (user + ':' + password).toBase64();
        } else if (given.startsWith("Digest ")) {
            const auto f = digestFields(given);
            const QByteArray ha1 = md5Hex(user + ":blog:" + password);
            const QByteArray ha2 = md5Hex(request.method + ':' + f.value("uri"));
            const QByteArray expected =
                md5Hex(ha1 + ':' + f.value("nonce") + ':' + f.value("nc") + ':' +
                       f.value("cnonce") + ':' + f.value("qop") + ':' + ha2);
            accepted = f.value("username") == user && f.value("response") == expected;
        }
        if (accepted)
            return Response::ok("welcome");
        Response challenge = Response::withStatus(401, "who are you?");
        challenge.headers.append(
            {"WWW-Authenticate", scheme == "Basic"
                                     ? QByteArray("Basic realm=\"blog\"")
                                     : QByteArray("Digest realm=\"blog\", qop=\"auth\", "
                                                  "nonce=\"abc123\", algorithm=MD5")});
        return challenge;
    };
}

bool waitDone(const RecordingDelegate& delegate, int ms = 15000)
{
    return QTest::qWaitFor([&] { return delegate.done(); }, ms);
}

} // namespace

class tst_RESTCall : public QObject {
    Q_OBJECT
private slots:
    void sendsStandardHeadersAndDeliversBody();
    void logsTheRequestBeforeItsAnswer_data();
    void logsTheRequestBeforeItsAnswer();
    void statusesEndOrDeliver_data();
    void statusesEndOrDeliver();
    void refusalsCarryTheServersWords_data();
    void refusalsCarryTheServersWords();
    void anEndlessRefusalEndsAtOnce();
    void reportsProgressInKilobytes_data();
    void reportsProgressInKilobytes();
    void login_data();
    void login();
    void rejectedLoginClearsStoredPassword();
    void redirects_data();
    void redirects();
    void endlessBodiesOfRedirectsAndChallengesDoNotHoldTheCall_data();
    void endlessBodiesOfRedirectsAndChallengesDoNotHoldTheCall();
    void oneDeadlineForAWholeRedirectChain();
    void redirectAcrossOriginsDropsCredentials();
    void theLoginNeverReachesAnotherOrigin_data();
    void theLoginNeverReachesAnotherOrigin();
    void loginBelongsToTheBlogsOrigin_data();
    void loginBelongsToTheBlogsOrigin();
    void authenticationSchemeIsLearntOncePerOrigin();
    void eachFailureSaysItsCause_data();
    void eachFailureSaysItsCause();
    void largeAnswerReachesTheConsoleAsAHead();
    void slowReaderIsGivenTimeToReadTheUpload_data();
    void slowReaderIsGivenTimeToReadTheUpload();
    void selfSignedCertificateNeedsExplicitTrust();
    void userDecidesAboutAnUntrustedCertificate_data();
    void userDecidesAboutAnUntrustedCertificate();
    void secureRequestNeverGoesOnToPlainHttp_data();
    void secureRequestNeverGoesOnToPlainHttp();
    void cancelReportsNoErrorOnce();
    void connectConsumesTheRequest();
    void endsWithOneSignalAfterTheDelegate_data();
    void endsWithOneSignalAfterTheDelegate();
    void oneAccountsLoginNeverAnswersForAnother();
    void aStalePasswordIsNotLetInWithAnothers();
    void cookiesFollowTheCallsOwnRedirectsOnly();
};

void tst_RESTCall::sendsStandardHeadersAndDeliversBody()
{
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::ok("<?xml version=\"1.0\"?><ok/>", "text/xml"));

    RecordingDelegate delegate;
    delegate.deleteCallWhenDone = true; // the usual owner releases the call in its callback
    auto* call = new RESTCall(server.url(QStringLiteral("/xmlrpc.php")), &delegate);
    call->setMethod("POST");
    call->setData("<methodCall/>", "text/xml");
    call->addHeaders({{"Host", "wrong.example"}, {"X-Extra", "1"}});
    QVERIFY(call->startCall());
    QVERIFY(waitDone(delegate));

    QCOMPARE(delegate.finishes, 1);
    QCOMPARE(delegate.body, QByteArray("<?xml version=\"1.0\"?><ok/>"));
    const auto& request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.body, QByteArray("<methodCall/>"));
    QCOMPARE(request.header("Content-Type"), QByteArray("text/xml"));
    QCOMPARE(request.header("Accept"), QByteArray("*/*"));
    QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    QVERIFY(request.header("User-Agent").startsWith("plumet/3.0 (Linux; "));
    QCOMPARE(delegate.subStatuses.first(), QStringLiteral("Initializing connection..."));
    QVERIFY(delegate.subStatuses.contains(QStringLiteral("Connected to server...")));
    QVERIFY(console.text.contains(QStringLiteral("Status            : 200\n")));
    QVERIFY(console.text.contains(QStringLiteral("Content-Type      : text/xml\n")));
    QVERIFY(console.text.endsWith(QStringLiteral("<ok/>\n\n")));
}

void tst_RESTCall::logsTheRequestBeforeItsAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("expectedRequest");
    const QString head = QStringLiteral("Request with URL:\nhttp://bob:******@127.0.0.1:PORT/x");
    QTest::newRow("copy given by the sender")
        << QByteArray("<methodCall/>") << QByteArray("text/xml")
        << QStringLiteral("Request with URL:\nsender's copy\n\n")
        << QStringLiteral("Request with URL:\nsender's copy\n\n");
    QTest::newRow("text body, password masked")
        << QByteArray("<string>s3cret</string><base64>QUJD</base64>") << QByteArray("text/xml")
        << QString() << head + QStringLiteral("\nand data:\n<string>******</string>REMOVED\n\n");
    QTest::newRow("binary body by size")
        << QByteArray("\x89PNG\r\n", 6) << QByteArray("image/png") << QString()
        << head + QStringLiteral("\nand data:\n(6 bytes of image/png)\n\n");
    QTest::newRow("no body") << QByteArray() << QByteArray() << QString()
                             << head + QStringLiteral("\n\n");
}

void tst_RESTCall::logsTheRequestBeforeItsAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, copy);
    QFETCH(QString, expectedRequest);
    RecordingConsole console;
    console.text = QStringLiteral("an earlier exchange\n");
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::ok("<ok/>", "text/xml"));
    RecordingDelegate delegate;
    delegate.password = QStringLiteral("s3cret");
    QUrl url = server.url(QStringLiteral("/x"));
    url.setUserInfo(QStringLiteral("bob:s3cret"));
    RESTCall call(url, &delegate);
    if (!body.isEmpty()) {
        call.setMethod("POST");
        call.setData(body, contentType);
    }
    if (!copy.isEmpty())
        call.setConsoleCopy(copy);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.finishes, 1);
    expectedRequest.replace(QStringLiteral("PORT"), QString::number(server.port()));
    const QString exchange = console.text.mid(QStringLiteral("an earlier exchange\n").size());
    QVERIFY2(exchange.startsWith(expectedRequest + QStringLiteral("Response:\n")),
             qPrintable(console.text));
    QVERIFY(exchange.endsWith(QStringLiteral("<ok/>\n\n")));
    QVERIFY(!console.text.contains(QStringLiteral("s3cret")));
}

void tst_RESTCall::statusesEndOrDeliver_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("messageStart");
    const QByteArray page("page body");
    QTest::newRow("404") << 404 << page << true << -1000
                         << "The provided web address does not exist.";
    QTest::newRow("403") << 403 << page << true << -1102 << "The server does not allow access";
    QTest::newRow("500") << 500 << page << true << -1005
                         << "The server could not complete the request.";
    // A busy or broken host's page is no answer: the status and its words, not a
    // complaint about the answer's format.
    for (int busy : {501, 502, 503, 504})
        QTest::addRow("%d page", busy)
            << busy << page << true << -1008
            << QStringLiteral("\"ADDRESS\" could not answer the request (HTTP %1) [-1008]. The "
                              "server may be busy or down for maintenance; try again later. The "
                              "server said: \u201cpage body\u201d")
                   .arg(busy);
    QTest::newRow("429 page") << 429 << page << true << -1008
                              << "\"ADDRESS\" turned the request away: too many requests (HTTP "
                                 "429) [-1008]. Wait a while, then try again. The server said: "
                                 "\u201cpage body\u201d";
    QTest::newRow("503 without a body")
        << 503 << QByteArray() << true << -1008
        << "\"ADDRESS\" could not answer the request (HTTP 503) [-1008].";
    QTest::newRow("502 HTML page in XML dress")
        << 502 << QByteArray("<?xml version=\"1.0\"?><html><body>Bad gateway</body></html>") << true
        << -1008 << "\"ADDRESS\" could not answer the request (HTTP 502)";
    // An answer in XML (a fault, an error document) is still the server's answer.
    const QByteArray fault(
        "\xEF\xBB\xBF <?xml version=\"1.0\"?><methodResponse><fault/></methodResponse>");
    QTest::newRow("503 XML answer delivered") << 503 << fault << false << 0 << QString();
    QTest::newRow("429 XML answer delivered") << 429 << fault << false << 0 << QString();
    // Every other error page is delivered, whatever error Qt gives for its status.
    for (int other : {400, 405, 409, 410, 418, 422})
        QTest::addRow("%d body delivered", other) << other << page << false << 0 << QString();
    QTest::newRow("302 without Location delivered") << 302 << page << false << 0 << QString();
}

void tst_RESTCall::statusesEndOrDeliver()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    QFETCH(int, code);
    QFETCH(QString, messageStart);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::withStatus(status, body));
    RecordingDelegate delegate;
    delegate.deleteCallWhenDone = true;
    auto* call = new RESTCall(server.url(), &delegate);
    QVERIFY(call->startCall());
    QVERIFY(waitDone(delegate));
    QTest::qWait(50); // nothing may touch the released call
    if (fails) {
        QCOMPARE(delegate.failures, 1);
        QVERIFY(delegate.error);
        QCOMPARE(delegate.error->code, code);
        messageStart.replace(QStringLiteral("ADDRESS"), server.url().toString());
        QVERIFY2(delegate.error->message.startsWith(messageStart),
                 qPrintable(delegate.error->message));
    } else {
        QCOMPARE(delegate.finishes, 1);
        QCOMPARE(delegate.body, body);
        QCOMPARE(delegate.status, status);
    }
}

void tst_RESTCall::refusalsCarryTheServersWords_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("words");
    QTest::newRow("refused login")
        << 403
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error>Invalid login</error>\n")
        << "Invalid login";
    QTest::newRow("html page without its head and scripts")
        << 500
        << QByteArray("<html><head><title>500 Oops</title><style>p{color:red}</style></head>"
                      "<body><h1>Database &amp; cache\n  down</h1><script>alert(1)</script>"
                      "<!-- id 7 --></body></html>")
        << "Database & cache down";
    QTest::newRow("only a title") << 404
                                  << QByteArray(
                                         "<html><head><title>Gone away</title></head></html>")
                                  << "Gone away";
    QTest::newRow("nothing to say") << 404 << QByteArray() << QString();
    QTest::newRow("a long page is cut")
        << 403 << QByteArray(40000, 'x') << QString(300, QLatin1Char('x')) + QChar(0x2026);
}

void tst_RESTCall::refusalsCarryTheServersWords()
{
    QFETCH(int, status);
    QFETCH(QByteArray, page);
    QFETCH(QString, words);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::withStatus(status, page));
    RecordingDelegate delegate;
    delegate.deleteCallWhenDone = true;
    auto* call = new RESTCall(server.url(), &delegate);
    QVERIFY(call->startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.failures, 1);
    QVERIFY(delegate.error);
    const RestError plain = *HttpErrors::errorForStatus(status);
    QCOMPARE(delegate.error->code, plain.code);
    QCOMPARE(delegate.error->message,
             words.isEmpty()
                 ? plain.message
                 : plain.message + QStringLiteral(" The server said: \u201c%1\u201d").arg(words));
}

void tst_RESTCall::anEndlessRefusalEndsAtOnce()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response endless = Response::endlessChunked();
    endless.status = 403;
    server.enqueue(endless);
    RecordingDelegate delegate;
    delegate.deleteCallWhenDone = true;
    auto* call = new RESTCall(server.url(), &delegate);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(call->startCall());
    QVERIFY(waitDone(delegate));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(delegate.failures, 1);
    QVERIFY(delegate.error);
    QCOMPARE(delegate.error->code, -1102);
}

void tst_RESTCall::reportsProgressInKilobytes_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("lastStatus");
    QTest::newRow("length announced") << true << 4.0 << "Receiving 4.0 of 4.0Kb";
    QTest::newRow("no length") << false << 0.0 << "Receiving 4.0Kb";
}

void tst_RESTCall::reportsProgressInKilobytes()
{
    QFETCH(bool, announced);
    QFETCH(double, duration);
    QFETCH(QString, lastStatus);
    TestHttpServer server;
    QVERIFY(server.listen());
    Response response = Response::ok(QByteArray(4096, 'x'));
    response.announceLength = announced;
    server.enqueue(response);
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.finishes, 1);
    QCOMPARE(delegate.body.size(), 4096);
    QCOMPARE(delegate.durations, QList<double>{duration});
    QCOMPARE(delegate.progress.last(), 4.0);
    QCOMPARE(delegate.subStatuses.last(), lastStatus);
}

void tst_RESTCall::login_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<int>("sheetsExpected");
    // A stored credential that works answers silently; a missing or wrong one
    // brings the sheet, whose answer is kept for the next time.
    for (const char* scheme : {"Basic", "Digest"}) {
        QTest::addRow("%s stored", scheme) << QByteArray(scheme) << QStringLiteral("pässword") << 0;
        QTest::addRow("%s none stored", scheme) << QByteArray(scheme) << QString() << 1;
        QTest::addRow("%s wrong stored", scheme)
            << QByteArray(scheme) << QStringLiteral("old") << 1;
    }
}

void tst_RESTCall::login()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QString, storedPassword);
    QFETCH(int, sheetsExpected);
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler(loginHandler(scheme));
    ScriptedPrompter prompter;
    prompter.answers = {{true, QStringLiteral("writer"), QStringLiteral("pässword")}};

    RecordingDelegate delegate;
    delegate.address = server.url(QStringLiteral("/xmlrpc.php")).toString();
    delegate.username = QStringLiteral("writer");
    delegate.password = storedPassword;
    RESTCall call(server.url(QStringLiteral("/xmlrpc.php")), &delegate);
    call.setMethod("POST");
    call.setData("<methodCall/>", "text/xml");
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));

    QVERIFY2(delegate.finishes == 1, delegate.error ? qPrintable(delegate.error->message) : "");
    QCOMPARE(delegate.body, QByteArray("welcome"));
    QCOMPARE(prompter.captions.size(), sheetsExpected);
    if (sheetsExpected) {
        QCOMPARE(prompter.captions.first(),
                 QStringLiteral("You need authentication to access the address \"%1\". The server "
                                "names the protected area \"blog\".")
                     .arg(delegate.address));
        QCOMPARE(prompter.prefilledUsernames.first(), QStringLiteral("writer"));
        QCOMPARE(delegate.password, QStringLiteral("pässword"));
        QCOMPARE(server.requests().last().body, QByteArray("<methodCall/>"));
    }
    QVERIFY(console.text.contains(QStringLiteral("Received authorization request:\n")));
    QVERIFY2(console.text.contains(
                 QStringLiteral("Authentication Method : %1\n").arg(QString::fromLatin1(scheme))),
             qPrintable(console.text));
    QVERIFY(console.text.contains(QStringLiteral("Realm                 : blog\n")));
    QVERIFY(!console.text.contains(QStringLiteral("pässword")));
}

void tst_RESTCall::rejectedLoginClearsStoredPassword()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler(loginHandler("Basic"));
    ScriptedPrompter prompter;
    // A wrong answer brings the sheet back; Cancel there ends the call.
    prompter.answers = {{true, QStringLiteral("writer"), QStringLiteral("guess")}, {}};
    RecordingDelegate delegate;
    delegate.username = QStringLiteral("writer");
    delegate.password = QStringLiteral("stale");
    RESTCall call(server.url(), &delegate);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.failures, 1);
    QVERIFY(delegate.error);
    QCOMPARE(delegate.error->code, -1012);
    QVERIFY(
        delegate.error->message.startsWith(QStringLiteral("Incorrect username or password for")));
    QVERIFY(delegate.password.isEmpty());
    QCOMPARE(prompter.captions.size(), 2);
}

void tst_RESTCall::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("methodAfter");
    QTest::addColumn<bool>("bodyKept");
    QTest::newRow("301 POST") << 301 << QByteArray("POST") << QByteArray("GET") << false;
    QTest::newRow("302 POST") << 302 << QByteArray("POST") << QByteArray("GET") << false;
    QTest::newRow("303 PUT") << 303 << QByteArray("PUT") << QByteArray("GET") << false;
    QTest::newRow("307 POST") << 307 << QByteArray("POST") << QByteArray("POST") << true;
    QTest::newRow("308 PUT") << 308 << QByteArray("PUT") << QByteArray("PUT") << true;
}

void tst_RESTCall::redirects()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, methodAfter);
    QFETCH(bool, bodyKept);
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::redirect(status, "/moved"));
    server.enqueue(Response::ok("arrived"));
    RecordingDelegate delegate;
    RESTCall call(server.url(QStringLiteral("/old")), &delegate);
    call.setMethod(method);
    call.setData("payload", "text/xml");
    call.addHeaders({{"X-WSSE", "UsernameToken secret"}});
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.finishes, 1);
    QCOMPARE(delegate.body, QByteArray("arrived"));
    QCOMPARE(server.requests().size(), 2);
    const auto& second = server.requests().at(1);
    QCOMPARE(second.target, QByteArray("/moved"));
    QCOMPARE(second.method, methodAfter);
    QCOMPARE(second.body, bodyKept ? QByteArray("payload") : QByteArray());
    QCOMPARE(second.header("X-WSSE"), QByteArray("UsernameToken secret")); // same origin
    QVERIFY(!second.header("User-Agent").isEmpty());
    QCOMPARE(call.url(), server.url(QStringLiteral("/moved")));
    QVERIFY(console.text.contains(QStringLiteral("Redirected (%1):").arg(status)));
}

void tst_RESTCall::endlessBodiesOfRedirectsAndChallengesDoNotHoldTheCall_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("302") << 302;
    QTest::newRow("307") << 307;
    QTest::newRow("401") << 401;
}

void tst_RESTCall::endlessBodiesOfRedirectsAndChallengesDoNotHoldTheCall()
{
    QFETCH(int, status);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setStreamLimit(120s);
    server.setHandler([status](const TestHttpServer::Request& request) {
        if (request.target == "/landing")
            return Response::ok("<ok/>", "text/xml");
        Response first =
            status == 401 ? Response::challenge("blog") : Response::redirect(status, "/landing");
        first.action = Response::Action::EndlessChunks;
        return first;
    });
    ScriptedPrompter prompter;
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    call.setLimits({64 * 1024 * 1024, 60s});
    call.setResponseTimeout(3s);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate, 30000));
    if (status == 401) {
        // The network library keeps a challenge to itself until its body has ended, so
        // the wait for the first response ends it, long before the deadline.
        QCOMPARE(delegate.failures, 1);
        QVERIFY(delegate.error);
        QVERIFY2(delegate.error->message.contains(QLatin1String("did not answer within 3")),
                 qPrintable(delegate.error->message));
    } else {
        // A redirect is followed on its headers; its body is not waited for.
        QCOMPARE(delegate.finishes, 1);
        QCOMPARE(delegate.body, QByteArray("<ok/>"));
    }
}

void tst_RESTCall::oneDeadlineForAWholeRedirectChain()
{
    // Ten hops of 300 ms each against a deadline of 1.5 s: each hop alone is quick, the
    // chain is not.
    TestHttpServer server;
    QVERIFY(server.listen());
    int hops = 0;
    server.setHandler([&hops](const TestHttpServer::Request&) {
        QThread::msleep(300);
        if (++hops > 10)
            return Response::ok("<ok/>", "text/xml");
        return Response::redirect(302, "/hop/" + QByteArray::number(hops));
    });
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    call.setLimits({64 * 1024 * 1024, 1500ms});
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate, 30000));
    QCOMPARE(delegate.failures, 1);
    QVERIFY(delegate.error);
    QCOMPARE(delegate.error->code, -1001);
    QVERIFY2(delegate.error->message.contains(QLatin1String("took longer than 1.5 seconds")),
             qPrintable(delegate.error->message));
    QVERIFY(hops <= 10);
}

void tst_RESTCall::redirectAcrossOriginsDropsCredentials()
{
    TestHttpServer first;
    TestHttpServer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    first.setHandler(loginHandler("Basic"));
    second.setHandler(loginHandler("Basic"));
    // The first server accepts the stored login, then sends the client elsewhere.
    first.setHandler([&](const TestHttpServer::Request& request) {
        if (request.header("Authorization").isEmpty())
            return loginHandler("Basic")(request);
        return Response::redirect(307, second.url(QStringLiteral("/elsewhere")).toEncoded());
    });
    ScriptedPrompter prompter; // no answers: the sheet is cancelled
    RecordingDelegate delegate;
    delegate.username = QStringLiteral("writer");
    delegate.password = QStringLiteral("pässword");
    RESTCall call(first.url(), &delegate);
    call.addHeaders({{"X-WSSE", "token"}, {"Authorization", "Bearer abc"}});
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(second.requests().size(), 1);
    QVERIFY(second.requests().first().header("X-WSSE").isEmpty());
    QVERIFY(second.requests().first().header("Authorization").isEmpty());
    // The other origin's challenge was not answered with the stored password.
    QCOMPARE(prompter.captions.size(), 1);
    QCOMPARE(delegate.failures, 1);
}

void tst_RESTCall::theLoginNeverReachesAnotherOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("elsewhere"); // the redirect names the other server
    QTest::addColumn<bool>("followed");
    const QByteArray login =
        "<methodCall><string>writer</string><string>p4ss</string></methodCall>";
    QTest::newRow("same origin 307 POST") << 307 << QByteArray("POST") << login << false << true;
    QTest::newRow("same origin 308 PUT") << 308 << QByteArray("PUT") << login << false << true;
    QTest::newRow("other origin 307 POST") << 307 << QByteArray("POST") << login << true << false;
    QTest::newRow("other origin 308 POST") << 308 << QByteArray("POST") << login << true << false;
    QTest::newRow("other origin 301 PUT") << 301 << QByteArray("PUT") << login << true << false;
    // A body the redirect drops leaves nothing to protect: followed as a plain GET.
    QTest::newRow("other origin 302 POST") << 302 << QByteArray("POST") << login << true << true;
    QTest::newRow("other origin 301 GET")
        << 301 << QByteArray("GET") << QByteArray() << true << true;
    QTest::newRow("other origin 302 GET")
        << 302 << QByteArray("GET") << QByteArray() << true << true;
    QTest::newRow("other origin 307 GET")
        << 307 << QByteArray("GET") << QByteArray() << true << true;
}

// Two loopback servers on two ports: the blog, and the one its redirect may name.
void tst_RESTCall::theLoginNeverReachesAnotherOrigin()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, elsewhere);
    QFETCH(bool, followed);
    TestHttpServer blog;
    TestHttpServer other;
    QVERIFY(blog.listen());
    QVERIFY(other.listen());
    const QUrl target = elsewhere ? other.url(QStringLiteral("/moved")) : blog.url("/moved");
    blog.setHandler([&](const TestHttpServer::Request& request) {
        if (request.target == "/moved")
            return Response::ok("arrived");
        return Response::redirect(status, target.toEncoded());
    });
    other.setHandler([](const TestHttpServer::Request&) { return Response::ok("arrived"); });
    RecordingConsole console;
    RecordingDelegate delegate;
    RESTCall call(blog.url(QStringLiteral("/xmlrpc.php")), &delegate);
    call.setMethod(method);
    if (!body.isEmpty())
        call.setData(body, "text/xml");
    call.addHeaders(
        {{"X-WSSE", "UsernameToken p4ss"}, {"Authorization", "Basic d3JpdGVyOnA0c3M="}});
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));

    for (const TestHttpServer::Request& received : other.requests()) {
        QVERIFY(!received.body.contains("p4ss"));
        QVERIFY(received.header("X-WSSE").isEmpty());
        QVERIFY(received.header("Authorization").isEmpty());
    }
    if (followed) {
        QCOMPARE(delegate.finishes, 1);
        QCOMPARE(delegate.body, QByteArray("arrived"));
        QCOMPARE(call.url(), target);
        if (!elsewhere) {
            QCOMPARE(blog.requests().size(), 2);
            QCOMPARE(blog.requests().at(1).body, body); // the same origin gets it again
        }
        return;
    }
    QCOMPARE(delegate.failures, 1);
    QVERIFY(delegate.error);
    // The user learns where the blog went, to change its access point.
    QVERIFY2(delegate.error->message.contains(target.toString()),
             qPrintable(delegate.error->message));
    QVERIFY(delegate.error->message.contains(QLatin1String("access point")));
    QVERIFY(other.requests().isEmpty());
    QCOMPARE(blog.requests().size(), 1);
}

void tst_RESTCall::loginBelongsToTheBlogsOrigin_data()
{
    QTest::addColumn<bool>("redirect");  // the blog sends the call on to another origin
    QTest::addColumn<bool>("challenge"); // the server at the end challenges, else a bare 401
    QTest::addColumn<bool>("wsseSent");  // the call carries the blog's X-WSSE login
    QTest::addColumn<bool>("typeLogin"); // a login is typed into the sheet
    QTest::addColumn<bool>("passwordKept");
    QTest::addColumn<QString>("message"); // the start of the failure; empty: success
    QTest::addColumn<bool>("sheetShown");
    const QString login = QStringLiteral("Incorrect username or password for");
    const QString refused = QStringLiteral("refused the request as unauthorized (HTTP 401) "
                                           "without asking for a user name and password [-1013].");
    QTest::newRow("foreign challenge, sheet cancelled")
        << true << true << false << false << true << login << true;
    QTest::newRow("foreign challenge, login typed")
        << true << true << false << true << true << QString() << true;
    QTest::newRow("foreign bare 401") << true << false << true << false << true << refused << false;
    QTest::newRow("bare 401, nothing sent")
        << false << false << false << false << true << refused << false;
    QTest::newRow("bare 401 after the blog's X-WSSE login")
        << false << false << true << false << false << login << false;
}

void tst_RESTCall::loginBelongsToTheBlogsOrigin()
{
    QFETCH(bool, redirect);
    QFETCH(bool, challenge);
    QFETCH(bool, wsseSent);
    QFETCH(bool, typeLogin);
    QFETCH(bool, passwordKept);
    QFETCH(QString, message);
    QFETCH(bool, sheetShown);
    TestHttpServer blog;
    TestHttpServer other;
    QVERIFY(blog.listen());
    QVERIFY(other.listen());
    const auto unauthorized = [challenge](const TestHttpServer::Request& request) {
        if (!challenge)
            return Response::withStatus(401, "go away");
        if (request.header("Authorization") == "Basic " + QByteArray("guest:letmein").toBase64())
            return Response::ok("welcome elsewhere");
        return Response::challenge("elsewhere");
    };
    other.setHandler(unauthorized);
    blog.setHandler([&](const TestHttpServer::Request& request) {
        if (redirect)
            return Response::redirect(307, other.url(QStringLiteral("/elsewhere")).toEncoded());
        return unauthorized(request);
    });
    ScriptedPrompter prompter;
    if (typeLogin)
        prompter.answers = {{true, QStringLiteral("guest"), QStringLiteral("letmein")}};

    RecordingDelegate delegate;
    delegate.address = blog.url().toString();
    delegate.username = QStringLiteral("writer");
    delegate.password = QStringLiteral("pässword");
    RESTCall call(blog.url(), &delegate);
    if (wsseSent)
        call.addHeaders({{"X-WSSE", "UsernameToken Username=\"writer\""}});
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));

    if (message.isEmpty()) {
        QCOMPARE(delegate.finishes, 1);
        QCOMPARE(delegate.body, QByteArray("welcome elsewhere"));
    } else {
        QCOMPARE(delegate.failures, 1);
        QVERIFY(delegate.error);
        QVERIFY2(delegate.error->message.contains(message), qPrintable(delegate.error->message));
    }
    QCOMPARE(delegate.password, passwordKept ? QStringLiteral("pässword") : QString());
    // A login typed for another origin is never stored as the blog's.
    QCOMPARE(delegate.username, QStringLiteral("writer"));
    QCOMPARE(prompter.captions.size(), sheetShown ? 1 : 0);
    if (sheetShown) {
        QCOMPARE(prompter.captions.first(),
                 QStringLiteral("You need authentication to access the address "
                                "\"http://127.0.0.1:%1\". The server names the protected area "
                                "\"elsewhere\".")
                     .arg(other.port()));
        QCOMPARE(prompter.prefilledUsernames.first(), QString());
    }
    const QByteArray storedLogin =
        "Basic " + (QByteArray("writer:") + QStringLiteral("pässword").toUtf8()).toBase64();
    for (const auto& request : other.requests()) {
        QVERIFY(request.header("Authorization") != storedLogin);
        QVERIFY(request.header("X-WSSE").isEmpty());
    }
}

void tst_RESTCall::authenticationSchemeIsLearntOncePerOrigin()
{
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler(loginHandler("Digest"));
    const auto call = [&] {
        console.text.clear();
        RecordingDelegate delegate;
        delegate.username = QStringLiteral("writer");
        delegate.password = QStringLiteral("pässword");
        RESTCall call(server.url(), &delegate);
        QVERIFY(call.startCall());
        QVERIFY(waitDone(delegate));
        QCOMPARE(delegate.finishes, 1);
    };
    // The first call leaves one challenge unanswered to read its scheme: one
    // request more, and one console entry for the challenge.
    call();
    QCOMPARE(server.requests().size(), 3);
    QVERIFY2(console.text.contains(QStringLiteral("Authentication Method : Digest\n")),
             qPrintable(console.text));
    QCOMPARE(console.text.count(QStringLiteral("Received authorization request:")), 1);
    // The next knows it, or is not challenged at all.
    call();
    QVERIFY(server.requests().size() <= 5);
    QVERIFY(!console.text.contains(QStringLiteral("Authentication Method : \n")));
}

namespace {

enum class Cause {
    ClosedWithoutAnswer,
    ResetMidAnswer,
    Truncated,
    Stalled,
    SilentAfterRequest,
    ResponseTimeOut,
    Trickle,
    EndlessChunked,
    AnnouncedJunk,
    UnannouncedJunk,
    CorruptGzip,
    TooManyRedirects,
};

} // namespace

void tst_RESTCall::eachFailureSaysItsCause_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // "ADDRESS" is the server's; a final "*" ends a prefix
    const QString brokeOff = QStringLiteral(
        "The connection to \"ADDRESS\" broke off before the whole answer had arrived [-1005]. "
        "Try again.");
    QTest::newRow("closed without answer")
        << int(Cause::ClosedWithoutAnswer) << -1005
        << "\"ADDRESS\" closed the connection without answering [-1005]. Try again.";
    QTest::newRow("reset mid-answer") << int(Cause::ResetMidAnswer) << -1005 << brokeOff;
    QTest::newRow("cut short") << int(Cause::Truncated) << -1005 << brokeOff;
    QTest::newRow("stalled body")
        << int(Cause::Stalled) << -1001
        << "\"ADDRESS\" stopped sending its answer for 0.5 seconds before it was complete "
           "[-1001]. Try again later.";
    QTest::newRow("silent after the request")
        << int(Cause::SilentAfterRequest) << -1001
        << "\"ADDRESS\" did not answer within 0.3 seconds [-1001]. The server may be busy; try "
           "again later.";
    QTest::newRow("response time-out")
        << int(Cause::ResponseTimeOut) << -1005
        << "\"ADDRESS\" did not answer within 0.3 seconds [-1005]. The server may be busy; try "
           "again later.";
    QTest::newRow("trickle past the deadline")
        << int(Cause::Trickle) << -1001
        << "\"ADDRESS\" took longer than 1.5 seconds to answer, so the request was stopped "
           "[-1001]. The server may be overloaded; try again later.";
    const QString tooLarge = QStringLiteral("The answer from \"ADDRESS\" is larger than %1 MB, the "
                                            "most plumet accepts for this request, so it was not "
                                            "read [-1103].");
    QTest::newRow("endless chunked, 1 MB limit")
        << int(Cause::EndlessChunked) << -1103 << tooLarge.arg(1);
    QTest::newRow("endless chunked, server-answer limit")
        << int(Cause::UnannouncedJunk) << -1103 << tooLarge.arg(64);
    QTest::newRow("100 MB announced") << int(Cause::AnnouncedJunk) << -1103 << tooLarge.arg(64);
    QTest::newRow("corrupt gzip") << int(Cause::CorruptGzip) << -1011
                                  << "The answer from \"ADDRESS\" could not be read (*";
    QTest::newRow("too many redirects")
        << int(Cause::TooManyRedirects) << -1007
        << "\"ADDRESS\" redirected the request too many times, so it was given up [-1007].";
}

void tst_RESTCall::eachFailureSaysItsCause()
{
    QFETCH(int, cause);
    QFETCH(int, code);
    QFETCH(QString, message);
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    call.setResponseTimeout(20s);
    Response response;
    switch (Cause(cause)) {
    case Cause::ClosedWithoutAnswer:
        response = Response::withAction(Response::Action::Close);
        break;
    case Cause::ResetMidAnswer:
        response = Response::resetMidAnswer(QByteArray(20000, 'b'));
        break;
    case Cause::Truncated:
        response = Response::truncated(QByteArray(20000, 'b'));
        break;
    case Cause::Stalled:
        response = Response::trickle(16, 10s);
        call.setTimeOut(0.5);
        break;
    case Cause::SilentAfterRequest:
        response = Response::timeOut();
        call.setTimeOut(0.3);
        break;
    case Cause::ResponseTimeOut:
        response = Response::timeOut();
        call.setResponseTimeout(300ms);
        break;
    case Cause::Trickle:
        response = Response::trickle();
        call.setLimits({64 * 1024 * 1024, 1500ms});
        break;
    case Cause::EndlessChunked:
        response = Response::endlessChunked();
        call.setLimits({1024 * 1024, 60s});
        break;
    case Cause::AnnouncedJunk:
        response = Response::junk(100 * 1024 * 1024);
        break;
    case Cause::UnannouncedJunk:
        response = Response::endlessChunked();
        break;
    case Cause::CorruptGzip:
        response = Response::corruptGzip();
        break;
    case Cause::TooManyRedirects:
        response = Response::redirect(302, "/");
        break;
    }
    server.setHandler([response](const auto&) { return response; }); // Qt retries a close once
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate, 30000));

    QCOMPARE(delegate.failures, 1);
    QVERIFY(delegate.error);
    QCOMPARE(delegate.error->code, code);
    message.replace(QStringLiteral("ADDRESS"), server.url().toString());
    if (message.endsWith(QLatin1Char('*')))
        QVERIFY2(delegate.error->message.startsWith(message.chopped(1)),
                 qPrintable(delegate.error->message));
    else
        QCOMPARE(delegate.error->message, message);
    QVERIFY2(console.text.contains(
                 QStringLiteral("Connection failed:\nError code        : %1\n").arg(code)),
             qPrintable(console.text));
    // The client stopped reading: the server could not push the answer on.
    QVERIFY(server.streamedBytes() < 80 * 1024 * 1024);
}

void tst_RESTCall::largeAnswerReachesTheConsoleAsAHead()
{
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    QByteArray answer = "<?xml version=\"1.0\"?>\n<methodResponse>\n";
    while (answer.size() < 1024 * 1024)
        answer += "<value><string>caf\xC3\xA9 au lait</string></value>\n";
    answer.resize(1024 * 1024);
    server.enqueue(Response::ok(answer, "text/xml"));
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.finishes, 1);
    QCOMPARE(delegate.body, answer); // the caller has it all
    const qsizetype start = console.text.indexOf(QStringLiteral("<?xml"));
    QVERIFY(start > 0);
    const QString shown = console.text.mid(start);
    QVERIFY2(shown.size() < 70 * 1024, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith(QStringLiteral("<?xml version=\"1.0\"?>\n<methodResponse>\n"
                                            "<value><string>café au lait</string></value>")));
    QVERIFY(shown.endsWith(QStringLiteral("\n(1048576 bytes in all; the rest is not shown)\n\n")));
}

void tst_RESTCall::slowReaderIsGivenTimeToReadTheUpload_data()
{
    QTest::addColumn<bool>("slowReader"); // else it reads at once, then says nothing
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("responseTimeoutMs");
    // About 800 KB/s: the system's socket buffers take seconds to empty after
    // the last byte has left the call, far longer than the response limit.
    QTest::newRow("slow reader answers") << true << 4 * 1024 * 1024 << 300;
    QTest::newRow("silent reader times out") << false << 256 * 1024 << 300;
}

void tst_RESTCall::slowReaderIsGivenTimeToReadTheUpload()
{
    QFETCH(bool, slowReader);
    QFETCH(int, bodyBytes);
    QFETCH(int, responseTimeoutMs);
    TestHttpServer server;
    QVERIFY(server.listen());
    if (slowReader)
        server.setReadPacing(16 * 1024, 20);
    server.enqueue(slowReader ? Response::ok("stored") : Response::timeOut());
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    call.setMethod("POST");
    call.setData(QByteArray(bodyBytes, 'm'), "application/octet-stream");
    call.setResponseTimeout(std::chrono::milliseconds(responseTimeoutMs));
    // The buffers' allowance is the time they take at the slowest pace accepted.
    ExchangeLimits limits = ExchangeLimits::serverAnswer();
    limits.minimumBytesPerSecond = 128 * 1024;
    call.setLimits(limits);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate, 60000));
    if (slowReader) {
        QVERIFY2(delegate.finishes == 1,
                 delegate.error ? qPrintable(delegate.error->message) : "no error");
        QCOMPARE(server.requests().first().body.size(), bodyBytes);
        return;
    }
    QVERIFY(delegate.error);
    QCOMPARE(delegate.error->code, -1005);
    QVERIFY2(delegate.error->message.contains(QStringLiteral("did not answer within")),
             qPrintable(delegate.error->message));
    // The allowance for the buffers is bounded by the body's size.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void tst_RESTCall::selfSignedCertificateNeedsExplicitTrust()
{
    TestHttpServer server;
    QVERIFY(server.listenTlsSelfSigned());
    server.setHandler([](const auto&) { return Response::ok("secret page"); });

    RecordingDelegate refused;
    RESTCall first(server.url(), &refused);
    QVERIFY(first.startCall());
    QVERIFY(waitDone(refused));
    QCOMPARE(refused.failures, 1);
    QVERIFY(refused.error);
    QCOMPARE(refused.error->code, -1202);
    QVERIFY2(refused.error->message.contains(QStringLiteral("\"127.0.0.1\"")) &&
                 refused.error->message.contains(QStringLiteral("self"), Qt::CaseInsensitive),
             qPrintable(refused.error->message));
    QVERIFY(server.requests().isEmpty());
    const auto problem = first.certificateProblem();
    QVERIFY(problem);
    QCOMPARE(problem->fingerprint.size(), 64);

    // Trusting that certificate for another port does not open this one.
    QVERIFY(CertificateTrustStore::sharedInstance().trust(problem->host, problem->port + 1,
                                                          problem->fingerprint));
    RecordingDelegate stillRefused;
    RESTCall second(server.url(), &stillRefused);
    QVERIFY(second.startCall());
    QVERIFY(waitDone(stillRefused));
    QCOMPARE(stillRefused.failures, 1);

    QVERIFY(CertificateTrustStore::sharedInstance().trust(problem->host, problem->port,
                                                          problem->fingerprint));
    RecordingDelegate accepted;
    RESTCall third(server.url(), &accepted);
    QVERIFY(third.startCall());
    QVERIFY(waitDone(accepted));
    QCOMPARE(accepted.finishes, 1);
    QCOMPARE(accepted.body, QByteArray("secret page"));
    // The choice survives a restart: a fresh store reads it from its file.
    CertificateTrustStore reread(CertificateTrustStore::sharedInstance().filePath());
    QVERIFY(reread.isTrusted(problem->host, problem->port, problem->fingerprint));
}

void tst_RESTCall::userDecidesAboutAnUntrustedCertificate_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("refused") << false;
    QTest::newRow("trusted") << true;
}

void tst_RESTCall::userDecidesAboutAnUntrustedCertificate()
{
    QFETCH(bool, trusted);
    TestHttpServer server;
    QVERIFY(server.listenTlsSelfSigned());
    server.setHandler([](const auto&) { return Response::ok("secret page"); });
    ScriptedSecurityPrompter prompter(trusted);

    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(prompter.certificateQuestions.size(), 1);
    const CertificateProblem asked = prompter.certificateQuestions.first();
    QCOMPARE(asked.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(asked.port, int(server.port()));
    QVERIFY(!asked.reasons.isEmpty());
    QVERIFY(
        SecurityPrompter::trustQuestion(asked).contains(QString::fromLatin1(asked.fingerprint)));
    QCOMPARE(CertificateTrustStore::sharedInstance().isTrusted(asked.host, asked.port,
                                                               asked.fingerprint),
             trusted);
    if (!trusted) {
        QCOMPARE(delegate.failures, 1);
        QCOMPARE(delegate.error->code, -1202);
        QVERIFY(server.requests().isEmpty());
        return;
    }
    QCOMPARE(delegate.finishes, 1);
    QCOMPARE(delegate.body, QByteArray("secret page"));

    // Once trusted, the same certificate is not asked about again.
    RecordingDelegate again;
    RESTCall second(server.url(), &again);
    QVERIFY(second.startCall());
    QVERIFY(waitDone(again));
    QCOMPARE(again.finishes, 1);
    QCOMPARE(prompter.certificateQuestions.size(), 1);
}

void tst_RESTCall::secureRequestNeverGoesOnToPlainHttp_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("askable"); // someone is there who would say yes
    QTest::newRow("302 GET, nobody to ask") << 302 << false;
    QTest::newRow("302 GET, a user who would allow") << 302 << true;
    QTest::newRow("307 POST, a user who would allow") << 307 << true;
}

void tst_RESTCall::secureRequestNeverGoesOnToPlainHttp()
{
    QFETCH(int, status);
    QFETCH(bool, askable);
    TestHttpServer plain;
    QVERIFY(plain.listen());
    plain.setHandler([](const auto&) { return Response::ok("plain"); });
    TestHttpServer secure;
    QVERIFY(secure.listenTlsSelfSigned());
    secure.setHandler([&](const TestHttpServer::Request& request) {
        if (request.target == "/probe")
            return Response::ok("probed");
        return Response::redirect(status, plain.url(QStringLiteral("/x")).toEncoded());
    });
    {
        // Trust the test certificate the way a user would.
        ScriptedSecurityPrompter trusting(true);
        RecordingDelegate probe;
        RESTCall call(secure.url(QStringLiteral("/probe")), &probe);
        QVERIFY(call.startCall());
        QVERIFY(waitDone(probe));
    }
    std::optional<ScriptedSecurityPrompter> prompter;
    if (askable)
        prompter.emplace(true);

    RecordingDelegate redirected;
    RESTCall call(secure.url(), &redirected);
    if (status == 307) {
        call.setMethod("POST");
        call.setData("<string>p4ss</string>", "text/xml");
    }
    call.addHeaders({{"X-WSSE", "token"}});
    QVERIFY(call.startCall());
    QVERIFY(waitDone(redirected));
    QCOMPARE(redirected.failures, 1);
    QCOMPARE(redirected.error->code, -1200);
    QVERIFY(redirected.error->message.contains(plain.url(QStringLiteral("/x")).toString()));
    QVERIFY(plain.requests().isEmpty());
}

void tst_RESTCall::cancelReportsNoErrorOnce()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::withAction(Response::Action::NeverAnswer));
    RecordingDelegate delegate;
    RESTCall call(server.url(), &delegate);
    call.setResponseTimeout(200ms);
    QVERIFY(call.startCall());
    QVERIFY(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    call.cancel();
    call.cancel();
    QTest::qWait(400); // past the response timer
    QCOMPARE(delegate.failures, 1);
    QCOMPARE(delegate.finishes, 0);
    QVERIFY(!delegate.error);
}

void tst_RESTCall::connectConsumesTheRequest()
{
    RecordingDelegate delegate;
    RESTCall noAddress(QString(), &delegate);
    QVERIFY(!noAddress.startCall());

    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::ok("once"));
    RESTCall call(server.url(), &delegate);
    QVERIFY(call.startCall());
    QVERIFY(!call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(server.requests().size(), 1);
}

void tst_RESTCall::endsWithOneSignalAfterTheDelegate_data()
{
    QTest::addColumn<int>("status"); // 0: cancelled before an answer
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("code");
    QTest::newRow("answer") << 200 << false << 0;
    QTest::newRow("missing page") << 404 << true << -1000;
    QTest::newRow("cancelled") << 0 << true << 0;
}

void tst_RESTCall::endsWithOneSignalAfterTheDelegate()
{
    QFETCH(int, status);
    QFETCH(bool, fails);
    QFETCH(int, code);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(status ? Response::withStatus(status, "body")
                          : Response::withAction(Response::Action::NeverAnswer));
    RecordingDelegate delegate;
    auto* call = new RESTCall(server.url(), &delegate);
    QPointer<RESTCall> guard(call);
    int endings = 0;
    int delegateCallsBefore = -1;
    connect(call, &RESTCall::finished, this, [&](RESTCall* ended) {
        ++endings;
        delegateCallsBefore = delegate.finishes + delegate.failures;
        QCOMPARE(ended, call);
        ended->deleteLater();
    });
    QVERIFY(call->startCall());
    if (!status) {
        QTest::qWait(100);
        call->cancel();
    }
    QTRY_COMPARE(endings, 1);
    QCOMPARE(delegateCallsBefore, 1);
    QCOMPARE(delegate.failures, fails ? 1 : 0);
    QCOMPARE(delegate.error.has_value(), code != 0);
    if (code)
        QCOMPARE(delegate.error->code, code);
    QTRY_VERIFY(guard.isNull());
    QTest::qWait(50);
    QCOMPARE(endings, 1);
}

void tst_RESTCall::oneAccountsLoginNeverAnswersForAnother()
{
    // Both calls share the network manager: the second, for an account with
    // no login, must not be let in with the first one's.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler(loginHandler("Basic"));
    RecordingDelegate writer;
    writer.username = QStringLiteral("writer");
    writer.password = QStringLiteral("pässword");
    RESTCall first(server.url(), &writer);
    QVERIFY(first.startCall());
    QVERIFY(waitDone(writer));
    QCOMPARE(writer.finishes, 1);
    QCOMPARE(writer.body, QByteArray("welcome"));
    QVERIFY(!first.hasFailed());

    RecordingDelegate stranger; // no prompter installed: the login sheet answers Cancel
    RESTCall second(server.url(), &stranger);
    QVERIFY(second.startCall());
    QVERIFY(waitDone(stranger));
    QCOMPARE(stranger.failures, 1);
    QVERIFY(second.hasFailed());
    QCOMPARE(second.error()->code, int(HttpErrors::UserCancelledAuthentication));
    QVERIFY(server.requests().last().header("Authorization").isEmpty());
}

void tst_RESTCall::aStalePasswordIsNotLetInWithAnothers()
{
    // Two accounts on one server with one user name: the one whose stored
    // password is wrong must hear so, not ride on the other's cached login.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler(loginHandler("Basic"));
    const QByteArray good = "Basic " + QStringLiteral("writer:pässword").toUtf8().toBase64();
    RecordingDelegate current;
    current.username = QStringLiteral("writer");
    current.password = QStringLiteral("pässword");
    RESTCall first(server.url(), &current);
    QVERIFY(first.startCall());
    QVERIFY(waitDone(current));
    QCOMPARE(current.finishes, 1);
    const qsizetype before = server.requests().size();

    RecordingDelegate stale; // no prompter installed: the login sheet answers Cancel
    stale.username = QStringLiteral("writer");
    stale.password = QStringLiteral("old password");
    RESTCall second(server.url(), &stale);
    QVERIFY(second.startCall());
    QVERIFY(waitDone(stale));
    QCOMPARE(stale.failures, 1);
    QVERIFY(stale.password.isEmpty()); // the refused password is forgotten
    for (qsizetype i = before; i < server.requests().size(); ++i)
        QVERIFY(server.requests().at(i).header("Authorization") != good);

    // The account with the right password still gets in.
    RESTCall third(server.url(), &current);
    QVERIFY(third.startCall());
    QVERIFY(QTest::qWaitFor([&] { return current.finishes == 2; }, 15000));
    QCOMPARE(current.body, QByteArray("welcome"));
}

void tst_RESTCall::cookiesFollowTheCallsOwnRedirectsOnly()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Response moved = Response::redirect(302, "/landing");
    moved.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
    server.enqueue(moved);
    server.enqueue(Response::ok("landed"));
    server.enqueue(Response::ok("other"));
    RecordingDelegate delegate;
    RESTCall call(server.url(QStringLiteral("/start")), &delegate);
    QVERIFY(call.startCall());
    QVERIFY(waitDone(delegate));
    QCOMPARE(delegate.body, QByteArray("landed"));
    QCOMPARE(server.requests().at(1).header("Cookie"), QByteArray("session=abc"));

    RecordingDelegate other;
    RESTCall next(server.url(QStringLiteral("/start")), &other);
    QVERIFY(next.startCall());
    QVERIFY(waitDone(other));
    QCOMPARE(other.body, QByteArray("other"));
    QVERIFY(server.requests().at(2).header("Cookie").isEmpty());
}

QTEST_GUILESS_MAIN(tst_RESTCall)
#include "tst_restcall.moc"
