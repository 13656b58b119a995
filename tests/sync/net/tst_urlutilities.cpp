#include "CertificateTrustStore.h"
#include "NetworkAccess.h"
#include "RecordingDelegate.h"
#include "TestHttpServer.h"
#include "URLUtilities.h"

#include <QTest>

using plumet::test::TestHttpServer;
using Response = TestHttpServer::Response;

class tst_URLUtilities : public QObject {
    Q_OBJECT
private slots:
    void decodesByDeclarationAndCandidates_data();
    void decodesByDeclarationAndCandidates();
    void correctEncodingRewritesToUtf8();
    void correctEncodingLeavesPlainTextAlone();
    void headStatus_data();
    void headStatus();
    void fetchesBodyAndStatus();
    void logsTheWholeExchange_data();
    void logsTheWholeExchange();
    void unreachableAddressGivesEmptyBody();
    void brokenAnswerIsNoPage_data();
    void brokenAnswerIsNoPage();
    void selfSignedPageNeedsTheUsersTrust();
    void pageLoginStaysOnItsOrigin();
};

void tst_URLUtilities::decodesByDeclarationAndCandidates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const auto declared = [](const char* charset, const QByteArray& body) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + charset + "\"?>" + body;
    };
    const QString prefix = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>");
    QTest::newRow("plain utf-8") << QByteArray("caf\xC3\xA9") << QStringLiteral("café");
    QTest::newRow("not utf-8 falls back to latin-1")
        << QByteArray("caf\xE9") << QStringLiteral("café");
    QTest::newRow("windows-1252 declared")
        << declared("windows-1252", "\x93quoted\x94 \x80")
        << prefix.arg(QStringLiteral("windows-1252")) + QStringLiteral("“quoted” €");
    QTest::newRow("iso-8859-2 declared")
        << declared("iso-8859-2", "\xB1")
        << prefix.arg(QStringLiteral("iso-8859-2")) + QStringLiteral("ą");
    QTest::newRow("windows-1250 declared")
        << declared("windows-1250", "\x9A")
        << prefix.arg(QStringLiteral("windows-1250")) + QStringLiteral("š");
    QTest::newRow("windows-1251 declared")
        << declared("windows-1251", "\xC4\xE0")
        << prefix.arg(QStringLiteral("windows-1251")) + QStringLiteral("Да");
    QTest::newRow("windows-1253 declared")
        << declared("windows-1253", "\xE1")
        << prefix.arg(QStringLiteral("windows-1253")) + QStringLiteral("α");
    QTest::newRow("windows-1254 declared")
        << declared("windows-1254", "\xFD")
        << prefix.arg(QStringLiteral("windows-1254")) + QStringLiteral("ı");
    QTest::newRow("shift-jis declared")
        << declared("Shift_JIS", "\x93\xFA\x96\x7B")
        << prefix.arg(QStringLiteral("Shift_JIS")) + QStringLiteral("日本");
    QTest::newRow("utf-8 bytes declared latin-1: declaration wins")
        << declared("iso-8859-1", "\xC3\xA9")
        << prefix.arg(QStringLiteral("iso-8859-1")) + QStringLiteral("Ã©");
    QTest::newRow("apostrophes") << QByteArray("<?xml version='1.0' encoding='windows-1252'?>\x80")
                                 << QStringLiteral(
                                        "<?xml version='1.0' encoding='windows-1252'?>€");
    QTest::newRow("utf-8 byte-order mark removed")
        << QByteArray("\xEF\xBB\xBF<a>\xC3\xA9</a>") << QStringLiteral("<a>é</a>");
    QTest::newRow("utf-16 byte-order mark")
        << QByteArray("\xFF\xFE<\0a\0>\0", 8) << QStringLiteral("<a>");
    QTest::newRow("bytes invalid in the declared charset keep the first decoding")
        << declared("windows-1252", "\x81\xE9")
        << prefix.arg(QStringLiteral("windows-1252")) + QStringLiteral("\u0081é");
    QTest::newRow("unknown charset name")
        << declared("x-no-such-set", "\xC3\xA9")
        << prefix.arg(QStringLiteral("x-no-such-set")) + QStringLiteral("é");
    QTest::newRow("empty") << QByteArray() << QString(QLatin1String(""));
}

void tst_URLUtilities::decodesByDeclarationAndCandidates()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = URLUtilities::textFromData(bytes);
    QCOMPARE(decoded, text);
    QVERIFY(!decoded.isNull());
}

void tst_URLUtilities::correctEncodingRewritesToUtf8()
{
    const QByteArray body =
        QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><t>caf\xC3\xA9</t>");
    // The byte-order mark decides (UTF-8); the declaration goes with it.
    QCOMPARE(URLUtilities::correctEncoding(body),
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><t>caf\xC3\xA9</t>"));
    const QByteArray latin = "junk<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x80</t>";
    QCOMPARE(URLUtilities::correctEncoding(latin),
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><t>\xE2\x82\xAC</t>"));
}

void tst_URLUtilities::correctEncodingLeavesPlainTextAlone()
{
    QCOMPARE(URLUtilities::correctEncoding("caf\xE9"), QByteArray("caf\xC3\xA9"));
}

void tst_URLUtilities::headStatus_data()
{
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("reported");
    QTest::newRow("200") << 200 << 200;
    QTest::newRow("410") << 410 << 410;
    QTest::newRow("redirect gives 404 even though the target answers 200") << 301 << 404;
}

void tst_URLUtilities::headStatus()
{
    QFETCH(int, served);
    QFETCH(int, reported);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([&](const TestHttpServer::Request& request) {
        if (request.target == "/final")
            return Response::ok({});
        return served == 301 ? Response::redirect(301, "/final") : Response::withStatus(served);
    });
    std::optional<int> status;
    QObject context;
    URLUtilities::statusFromURL(server.url(QStringLiteral("/page")), &context,
                                [&](int answer) { status = answer; });
    QVERIFY(QTest::qWaitFor([&] { return status.has_value(); }, 15000));
    QCOMPARE(*status, reported);
    QCOMPARE(server.requests().first().method, QByteArray("HEAD"));
}

void tst_URLUtilities::fetchesBodyAndStatus()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(Response::ok("<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>\x80</p>"));
    QString text;
    std::optional<int> status;
    bool called = false;
    QObject context;
    URLUtilities::textFromURLString(server.url(QStringLiteral("/a page")).toString(), &context,
                                    [&](const QString& page, std::optional<int> code) {
                                        text = page;
                                        status = code;
                                        called = true;
                                    });
    QVERIFY(QTest::qWaitFor([&] { return called; }, 15000));
    QVERIFY(text.endsWith(QStringLiteral("<p>€</p>")));
    QCOMPARE(status, std::optional<int>(200));
    QCOMPARE(server.requests().first().target, QByteArray("/a%20page"));
    QVERIFY(server.requests().first().header("User-Agent").startsWith("plumet/3.0"));
}

void tst_URLUtilities::logsTheWholeExchange_data()
{
    QTest::addColumn<int>("misbehaviour"); // -1: a good page
    // What the console holds after the request, in order; the last part ends it.
    QTest::addColumn<QStringList>("parts");
    using M = Response::Misbehaviour;
    QTest::newRow("page") << -1
                          << QStringList{QStringLiteral("Response:\nStatus            : 200\n"),
                                         QStringLiteral("\n<p>page</p>\n\n")};
    QTest::newRow("error page") << int(M::HtmlError)
                                << QStringList{
                                       QStringLiteral("Response:\nStatus            : 500\n"),
                                       QStringLiteral("</html>\n\n\n")};
    QTest::newRow("too large")
        << int(M::HundredMegabytesOfJunk)
        << QStringList{QStringLiteral("Connection failed:\nError code        : -1103\n"),
                       QStringLiteral("Error domain      : http://bob@127.0.0.1:PORT/page\n\n")};
    QTest::newRow("reset")
        << int(M::ResetMidAnswer)
        << QStringList{QStringLiteral("Connection failed:\nError code        : -1005\n"),
                       QStringLiteral("Error domain      : http://bob@127.0.0.1:PORT/page\n\n")};
}

void tst_URLUtilities::logsTheWholeExchange()
{
    QFETCH(int, misbehaviour);
    QFETCH(QStringList, parts);
    RecordingConsole console;
    TestHttpServer server;
    QVERIFY(server.listen());
    const Response response = misbehaviour < 0
                                  ? Response::ok("<p>page</p>", "text/html")
                                  : Response::misbehaving(Response::Misbehaviour(misbehaviour));
    server.setHandler([response](const auto&) { return response; });
    QUrl address = server.url(QStringLiteral("/page"));
    address.setUserInfo(QStringLiteral("bob:s3cret"));
    bool called = false;
    QObject context;
    URLUtilities::dataFromURL(address, &context,
                              [&](const QByteArray&, std::optional<int>) { called = true; });
    QVERIFY(QTest::qWaitFor([&] { return called; }, 20000));
    const QString port = QString::number(server.port());
    const QString request =
        QStringLiteral("Request with URL:\nhttp://bob:******@127.0.0.1:%1/page\n\n").arg(port);
    QVERIFY2(console.text.startsWith(request), qPrintable(console.text));
    qsizetype from = request.size();
    for (QString& part : parts) {
        part.replace(QStringLiteral("PORT"), port);
        const qsizetype at = console.text.indexOf(part, from);
        QVERIFY2(at >= 0,
                 qPrintable(part + QStringLiteral(" not after ") + console.text.mid(from)));
        from = at + part.size();
    }
    QCOMPARE(from, console.text.size());
    QVERIFY(!console.text.contains(QStringLiteral("s3cret")));
}

void tst_URLUtilities::unreachableAddressGivesEmptyBody()
{
    QUrl closed;
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        closed = server.url(); // nothing listens there once the server is gone
    }
    bool called = false;
    QByteArray body = "untouched";
    std::optional<int> status = 7;
    QObject context;
    URLUtilities::dataFromURL(closed, &context,
                              [&](const QByteArray& data, std::optional<int> code) {
                                  body = data;
                                  status = code;
                                  called = true;
                              });
    QVERIFY(QTest::qWaitFor([&] { return called; }, 15000));
    QVERIFY(body.isEmpty());
    QVERIFY(!status);

    // A gone context hears nothing.
    bool heard = false;
    auto* shortLived = new QObject;
    URLUtilities::statusFromURL(closed, shortLived, [&](int) { heard = true; });
    delete shortLived;
    QTest::qWait(300);
    QVERIFY(!heard);
}

void tst_URLUtilities::brokenAnswerIsNoPage_data()
{
    QTest::addColumn<int>("misbehaviour");
    using M = Response::Misbehaviour;
    // What a page fetch reads is a page only when it arrived whole.
    for (M kind : {M::ResetMidAnswer, M::Truncated, M::CorruptGzip, M::EndlessChunked,
                   M::HundredMegabytesOfJunk})
        QTest::newRow(Response::name(kind)) << int(kind);
}

void tst_URLUtilities::brokenAnswerIsNoPage()
{
    QFETCH(int, misbehaviour);
    TestHttpServer server;
    QVERIFY(server.listen());
    const Response response = Response::misbehaving(Response::Misbehaviour(misbehaviour));
    server.setHandler([response](const auto&) { return response; });
    bool called = false;
    QByteArray body = "untouched";
    std::optional<int> status = 7;
    QObject context;
    URLUtilities::dataFromURL(server.url(), &context,
                              [&](const QByteArray& data, std::optional<int> code) {
                                  body = data;
                                  status = code;
                                  called = true;
                              });
    QVERIFY(QTest::qWaitFor([&] { return called; }, 20000));
    QVERIFY(body.isEmpty());
    QVERIFY(!status);
    QVERIFY(server.streamedBytes() < 40 * 1024 * 1024);

    std::optional<int> headStatus;
    URLUtilities::statusFromURL(server.url(), &context, [&](int code) { headStatus = code; });
    QVERIFY(QTest::qWaitFor([&] { return headStatus.has_value(); }, 20000));
}

void tst_URLUtilities::selfSignedPageNeedsTheUsersTrust()
{
    TestHttpServer server;
    QVERIFY(server.listenTlsSelfSigned());
    server.setHandler([](const auto&) { return Response::ok("blog page"); });
    auto fetchText = [&] {
        std::optional<QString> text;
        QObject context;
        URLUtilities::textFromURL(server.url(), &context,
                                  [&](const QString& page, std::optional<int>) { text = page; });
        return QTest::qWaitFor([&] { return text.has_value(); }, 15000) ? text : std::nullopt;
    };

    const std::optional<QString> refused = fetchText();
    QVERIFY(refused);
    QVERIFY(refused->isEmpty());
    QVERIFY(server.requests().isEmpty());

    QVERIFY(CertificateTrustStore::sharedInstance().trust(
        QStringLiteral("127.0.0.1"), server.port(),
        CertificateTrustStore::fingerprint(server.certificate())));
    QCOMPARE(fetchText(), std::optional<QString>(QStringLiteral("blog page")));
}

// A login's headers go with each request to its own origin, made anew for
// every hop of a redirect, and never to another origin.
void tst_URLUtilities::pageLoginStaysOnItsOrigin()
{
    TestHttpServer home;
    TestHttpServer away;
    QVERIFY(home.listen());
    QVERIFY(away.listen());
    home.setHandler([&](const TestHttpServer::Request& request) {
        if (request.target == "/start")
            return Response::redirect(302, "/next");
        if (request.target == "/next")
            return Response::redirect(302, away.url(QStringLiteral("/away")).toEncoded());
        return Response::redirect(302, "/loop"); // without end
    });
    away.setHandler([](const auto&) { return Response::ok("<p>away</p>", "text/html"); });
    int made = 0;
    const URLUtilities::PageLogin login{home.url(QStringLiteral("/atom")), [&made](const QUrl&) {
                                            ++made;
                                            return QList<QPair<QByteArray, QByteArray>>{
                                                {"X-WSSE", "token " + QByteArray::number(made)},
                                                {"Authorization", "WSSE"}};
                                        }};
    auto fetchPage = [&](const QString& path) {
        std::optional<URLUtilities::Page> page;
        QObject context;
        URLUtilities::pageFromURL(
            home.url(path), &context, [&](const URLUtilities::Page& got) { page = got; }, login);
        return QTest::qWaitFor([&] { return page.has_value(); }, 20000) ? page : std::nullopt;
    };

    const std::optional<URLUtilities::Page> page = fetchPage(QStringLiteral("/start"));
    QVERIFY(page);
    QCOMPARE(page->status, std::optional<int>(200));
    QCOMPARE(page->text, QStringLiteral("<p>away</p>"));
    QCOMPARE(home.requests().size(), 2);
    QCOMPARE(home.requests().at(0).header("X-WSSE"), QByteArray("token 1"));
    QCOMPARE(home.requests().at(1).target, QByteArray("/next"));
    QCOMPARE(home.requests().at(1).header("X-WSSE"), QByteArray("token 2"));
    QCOMPARE(away.requests().size(), 1);
    QVERIFY(away.requests().first().header("X-WSSE").isEmpty());
    QVERIFY(away.requests().first().header("Authorization").isEmpty());
    QCOMPARE(made, 2);

    // Redirects without end are given up, as the network library gives them up.
    const std::optional<URLUtilities::Page> endless = fetchPage(QStringLiteral("/loop"));
    QVERIFY(endless);
    QVERIFY(!endless->status);
    QVERIFY(home.requests().size() <= 2 + 1 + NetworkAccess::maximumRedirects);
}

QTEST_GUILESS_MAIN(tst_URLUtilities)
#include "tst_urlutilities.moc"
