#include "AuthChallenge.h"
#include "HttpConsoleLog.h"
#include "HttpErrors.h"
#include "HttpSettings.h"
#include "RedirectPolicy.h"

#include <QTest>

class tst_HttpHelpers : public QObject {
    Q_OBJECT
private slots:
    void timeoutIsClamped_data();
    void timeoutIsClamped();
    void transportMessages_data();
    void transportMessages();
    void redirectDecisions_data();
    void redirectDecisions();
    void consoleHeaderLines();
    void credentialsNeverReachTheConsole_data();
    void credentialsNeverReachTheConsole();
    void userAgentNamesThePlatform();
    void challengeSchemes_data();
    void challengeSchemes();
    void longRequestIsCutAfterMasking();
};

void tst_HttpHelpers::timeoutIsClamped_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("missing") << qint64(0) << 90;
    QTest::newRow("89") << qint64(89) << 90;
    QTest::newRow("90") << qint64(90) << 90;
    QTest::newRow("600") << qint64(600) << 600;
    QTest::newRow("601") << qint64(601) << 90;
    QTest::newRow("negative") << qint64(-5) << 90;
}

void tst_HttpHelpers::timeoutIsClamped()
{
    QFETCH(qint64, stored);
    QFETCH(int, used);
    QCOMPARE(HttpSettings::clampResponseTimeout(stored), used);
}

void tst_HttpHelpers::transportMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("message");
    const QString a = QStringLiteral("http://blog.test/x");
    const int connecting = int(HttpErrors::Stage::Connecting);
    const int waiting = int(HttpErrors::Stage::Waiting);
    const int receiving = int(HttpErrors::Stage::Receiving);
    QTest::newRow("login") << -1012 << a << connecting
                           << "Incorrect username or password for \"http://blog.test/x\". Please "
                              "try again with the correct authentication.";
    QTest::newRow("tls") << -1201 << a << connecting
                         << "Could not create a secure connection to \"http://blog.test/x\" "
                            "[-1201]";
    QTest::newRow("file") << -1014 << a << connecting
                          << "Could not access the file at \"http://blog.test/x\" [-1014]";
    QTest::newRow("timed out connecting, no address")
        << -1001 << QString() << connecting
        << "Could not connect to \"server\" [-1001]. Either there is no internet connection or "
           "the host is down.";
    QTest::newRow("refused") << -1004 << a << connecting
                             << "Could not connect to \"http://blog.test/x\" [-1004]. Either "
                                "there is no internet connection or the host is down.";
    // One sentence per cause, not "could not connect" for all of them.
    QTest::newRow("silent server")
        << -1001 << a << waiting
        << "\"http://blog.test/x\" did not answer within 2.5 seconds [-1001]. The server may be "
           "busy; try again later.";
    QTest::newRow("stalled answer")
        << -1001 << a << receiving
        << "\"http://blog.test/x\" stopped sending its answer for 2.5 seconds before it was "
           "complete [-1001]. Try again later.";
    QTest::newRow("closed without answer")
        << -1005 << a << waiting
        << "\"http://blog.test/x\" closed the connection without answering [-1005]. Try again.";
    QTest::newRow("reset mid-answer")
        << -1005 << a << receiving
        << "The connection to \"http://blog.test/x\" broke off before the whole answer had "
           "arrived [-1005]. Try again.";
    QTest::newRow("too many redirects")
        << -1007 << a << connecting
        << "\"http://blog.test/x\" redirected the request too many times, so it was given up "
           "[-1007].";
    QTest::newRow("unreadable answer")
        << -1011 << a << receiving
        << "The answer from \"http://blog.test/x\" could not be read (boom) [-1011].";
    QTest::newRow("bad address") << -1000 << a << connecting
                                 << "The provided web address does not exist.";
    QTest::newRow("other") << -3000 << a << connecting
                           << "An unknown error occurred \"boom\" [-3000]";
}

void tst_HttpHelpers::transportMessages()
{
    QFETCH(int, code);
    QFETCH(QString, address);
    QFETCH(int, stage);
    QFETCH(QString, message);
    QCOMPARE(HttpErrors::messageForTransportError(code, address, QStringLiteral("boom"),
                                                  HttpErrors::Stage(stage), 2.5),
             message);
}

void tst_HttpHelpers::redirectDecisions_data()
{
    using O = RedirectDecision::Outcome;
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QUrl>("from");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("methodAfter");
    QTest::addColumn<bool>("keepBody");
    QTest::addColumn<bool>("keepCredentials");
    const QUrl http(QStringLiteral("http://blog.test/a/b"));
    const QUrl https(QStringLiteral("https://blog.test/a/b"));
    QTest::newRow("301 GET relative") << 301 << QByteArray("GET") << http << QByteArray("c")
                                      << int(O::Follow) << QByteArray("GET") << false << true;
    QTest::newRow("302 POST") << 302 << QByteArray("POST") << http << QByteArray("/x")
                              << int(O::Follow) << QByteArray("GET") << false << true;
    QTest::newRow("301 PUT keeps") << 301 << QByteArray("PUT") << http << QByteArray("/x")
                                   << int(O::Follow) << QByteArray("PUT") << true << true;
    QTest::newRow("303 HEAD") << 303 << QByteArray("HEAD") << http << QByteArray("/x")
                              << int(O::Follow) << QByteArray("HEAD") << false << true;
    QTest::newRow("307 POST") << 307 << QByteArray("POST") << http << QByteArray("/x")
                              << int(O::Follow) << QByteArray("POST") << true << true;
    QTest::newRow("upgrade to https keeps credentials")
        << 301 << QByteArray("GET") << http << QByteArray("https://blog.test/x") << int(O::Follow)
        << QByteArray("GET") << false << true;
    QTest::newRow("a body does not go on to https")
        << 308 << QByteArray("POST") << http << QByteArray("https://blog.test/x")
        << int(O::OtherOriginWithBody) << QByteArray("POST") << true << true;
    QTest::newRow("a body does not go on to another host")
        << 307 << QByteArray("POST") << http << QByteArray("http://evil.test/x")
        << int(O::OtherOriginWithBody) << QByteArray("POST") << true << false;
    QTest::newRow("a body does not go on to another port")
        << 308 << QByteArray("PUT") << http << QByteArray("http://blog.test:81/x")
        << int(O::OtherOriginWithBody) << QByteArray("PUT") << true << false;
    QTest::newRow("the default port is the same origin")
        << 307 << QByteArray("POST") << http << QByteArray("http://BLOG.test:80/x")
        << int(O::Follow) << QByteArray("POST") << true << true;
    QTest::newRow("other host drops credentials")
        << 303 << QByteArray("POST") << http << QByteArray("http://evil.test/x") << int(O::Follow)
        << QByteArray("GET") << false << false;
    QTest::newRow("other port drops credentials")
        << 302 << QByteArray("GET") << http << QByteArray("http://blog.test:8080/x")
        << int(O::Follow) << QByteArray("GET") << false << false;
    QTest::newRow("https to http is refused")
        << 307 << QByteArray("POST") << https << QByteArray("http://blog.test/x")
        << int(O::InsecureDowngrade) << QByteArray("POST") << true << false;
    QTest::newRow("no location") << 302 << QByteArray("GET") << http << QByteArray("  ")
                                 << int(O::MissingLocation) << QByteArray() << false << false;
    QTest::newRow("file scheme") << 302 << QByteArray("GET") << http
                                 << QByteArray("file:///etc/passwd") << int(O::UnsupportedScheme)
                                 << QByteArray() << false << false;
    QTest::newRow("200 is no redirect") << 200 << QByteArray("GET") << http << QByteArray("/x")
                                        << int(O::NotARedirect) << QByteArray() << false << false;
}

void tst_HttpHelpers::redirectDecisions()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QUrl, from);
    QFETCH(QByteArray, location);
    QFETCH(int, outcome);
    QFETCH(QByteArray, methodAfter);
    QFETCH(bool, keepBody);
    QFETCH(bool, keepCredentials);
    const RedirectDecision decision = RedirectPolicy::decide(status, method, from, location);
    QCOMPARE(int(decision.outcome), outcome);
    if (decision.outcome != RedirectDecision::Outcome::Follow &&
        decision.outcome != RedirectDecision::Outcome::InsecureDowngrade &&
        decision.outcome != RedirectDecision::Outcome::OtherOriginWithBody)
        return;
    QCOMPARE(decision.method, methodAfter);
    QCOMPARE(decision.keepBody, keepBody);
    QCOMPARE(decision.keepCredentials, keepCredentials);
}

void tst_HttpHelpers::consoleHeaderLines()
{
    const QString log = HttpConsoleLog::response(
        200, {{"Content-Type", "text/xml"}, {"X-A-Very-Long-Header-Name", "v"}});
    QCOMPARE(log,
             QStringLiteral("Response:\nStatus            : 200\nContent-Type      : text/xml\n"
                            "X-A-Very-Long-Header-Name: v\n\n"));
    QCOMPARE(HttpConsoleLog::failure(-1004, QStringLiteral("refused"), QString()),
             QStringLiteral("Connection failed:\nError code        : -1004\n"
                            "Error description : refused\n\n"));
}

void tst_HttpHelpers::credentialsNeverReachTheConsole_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Authorization") << QByteArray("Authorization") << "******";
    QTest::newRow("lower case") << QByteArray("authorization") << "******";
    QTest::newRow("X-WSSE") << QByteArray("X-WSSE") << "******";
    QTest::newRow("Proxy-Authorization") << QByteArray("Proxy-Authorization") << "******";
    QTest::newRow("Set-Cookie") << QByteArray("Set-Cookie") << "******";
    QTest::newRow("Cookie") << QByteArray("Cookie") << "******";
    QTest::newRow("ordinary") << QByteArray("Server") << "Basic c2VjcmV0";
}

void tst_HttpHelpers::credentialsNeverReachTheConsole()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(HttpConsoleLog::maskedHeaderValue(name, "Basic c2VjcmV0"), shown);
    const QString log = HttpConsoleLog::failure(
        -1, QStringLiteral("x"), QStringLiteral("https://me:hunter2@blog.test/xmlrpc.php"));
    QVERIFY(!log.contains(QStringLiteral("hunter2")));
}

void tst_HttpHelpers::userAgentNamesThePlatform()
{
    const QByteArray agent = HttpSettings::userAgent();
    QVERIFY(agent.startsWith("plumet/3.0 (Linux; "));
    QVERIFY(agent.endsWith(HttpSettings::homePage().toUtf8() + ")"));
}

void tst_HttpHelpers::challengeSchemes_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("scheme"); // empty: no challenge
    QTest::addColumn<QString>("realm");
    QTest::newRow("basic") << QByteArray("Basic realm=\"blog\"") << "Basic"
                           << "blog";
    QTest::newRow("digest") << QByteArray("Digest realm=\"r\", qop=\"auth\", nonce=\"n\"")
                            << "Digest"
                            << "r";
    QTest::newRow("digest preferred to basic")
        << QByteArray("Basic realm=\"a\", Digest realm=\"b\", nonce=\"x\"") << "Digest"
        << "b";
    QTest::newRow("comma inside a quoted realm") << QByteArray("Basic realm=\"a, b\"") << "Basic"
                                                 << "a, b";
    QTest::newRow("a scheme Qt does not answer")
        << QByteArray("WSSE realm=\"atom\", profile=\"UsernameToken\"") << "WSSE"
        << "atom";
    QTest::newRow("none") << QByteArray() << QString() << QString();
}

void tst_HttpHelpers::challengeSchemes()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, scheme);
    QFETCH(QString, realm);
    const auto challenge = AuthChallenge::fromHeaders({{"WWW-Authenticate", header}});
    QCOMPARE(challenge.has_value(), !scheme.isEmpty());
    if (!challenge)
        return;
    QCOMPARE(challenge->scheme, scheme);
    QCOMPARE(challenge->realm, realm);
}

void tst_HttpHelpers::longRequestIsCutAfterMasking()
{
    // The password straddles the place where the console's copy is cut.
    const QByteArray body = QByteArray(HttpConsoleLog::bodyHeadBytes - 3, 'x') +
                            "<string>s3cret</string>" + QByteArray(1000, 'y');
    const QString text = HttpConsoleLog::request(QUrl(QStringLiteral("http://blog.test/")), body,
                                                 "text/xml", QStringLiteral("s3cret"));
    QVERIFY(!text.contains(QStringLiteral("s3c")));
    QVERIFY(text.size() < HttpConsoleLog::bodyHeadBytes + 200);
    QVERIFY2(text.endsWith(
                 QStringLiteral("\n(%1 bytes in all; the rest is not shown)\n\n").arg(body.size())),
             qPrintable(text.right(100)));
}

QTEST_GUILESS_MAIN(tst_HttpHelpers)
#include "tst_httphelpers.moc"
