// The services the host gives plug-ins: their keyring items apart from the
// account passwords, plumet's network set-up, the console and the settings.
#include "ConsoleSink.h"
#include "HttpSettings.h"
#include "KeyChain.h"
#include "NotificationCenter.h"
#include "PluginHostServices.h"
#include "TestHttpServer.h"
#include "TestSecretService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using plumet::test::TestHttpServer;

namespace {

struct Answer {
    bool called = false;
    bool ok = false;
    QString secret;
};

PLUMETHostServices::SecretDone into(Answer& answer)
{
    return [&answer](bool ok, const QString& secret, const QString&) {
        answer = {true, ok, secret};
    };
}

class RecordingConsole : public ConsoleSink {
public:
    bool isConsoleVisible() const override { return true; }
    void clearConsole() override { lines.clear(); }
    void addToConsole(const QString& text) override { lines << text; }
    QStringList lines;
};

} // namespace

class tst_PluginHostServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void secretsAreFiledApartFromAccountPasswords();
    void requestsGoOutAsPlumetsOwn();
    void consoleAndSettingsReachTheApplication();
    void aLoginNeverFollowsARedirectToAnotherOrigin_data();
    void aLoginNeverFollowsARedirectToAnotherOrigin();

private:
    plumet::test::TestKeyring keyring;
};

void tst_PluginHostServices::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
}

void tst_PluginHostServices::secretsAreFiledApartFromAccountPasswords()
{
    PluginHostServices& services = PluginHostServices::sharedInstance();
    Answer stored;
    services.setSecret(QStringLiteral("token-secret"), QStringLiteral("flickr"),
                       QStringLiteral("123@N01"), this, into(stored));
    QTRY_VERIFY(stored.called);
    QVERIFY(stored.ok);
    QCOMPARE(KeyChain::sharedInstance().genericPassword(QStringLiteral("plumet(plugin) : flickr"),
                                                        QStringLiteral("123@N01")),
             QStringLiteral("token-secret"));

    Answer read;
    services.secret(QStringLiteral("flickr"), QStringLiteral("123@N01"), this, into(read));
    QTRY_VERIFY(read.called);
    QCOMPARE(read.secret, QStringLiteral("token-secret"));

    // An account password stays out of reach, whatever service a plug-in names.
    const QString accountService = KeyChain::serviceForAddress(QStringLiteral("https://b.test/"));
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(QStringLiteral("blog-pw"), accountService,
                                                          QStringLiteral("ann")));
    Answer probe;
    services.secret(accountService, QStringLiteral("ann"), this, into(probe));
    QTRY_VERIFY(probe.called);
    QCOMPARE(probe.secret, QString());

    Answer removed;
    services.removeSecret(QStringLiteral("flickr"), QStringLiteral("123@N01"), this, into(removed));
    QTRY_VERIFY(removed.called);
    QCOMPARE(KeyChain::sharedInstance().genericPassword(QStringLiteral("plumet(plugin) : flickr"),
                                                        QStringLiteral("123@N01")),
             QString());
    QCOMPARE(KeyChain::sharedInstance().genericPassword(accountService, QStringLiteral("ann")),
             QStringLiteral("blog-pw"));
}

void tst_PluginHostServices::requestsGoOutAsPlumetsOwn()
{
    QNetworkAccessManager* network = PluginHostServices::sharedInstance().networkAccess();
    QCOMPARE(network, PluginHostServices::sharedInstance().networkAccess());

    TestHttpServer server;
    QVERIFY(server.listen());
    server.enqueue(TestHttpServer::Response::ok("one"));
    server.enqueue(TestHttpServer::Response::ok("two"));
    QNetworkReply* plain = network->get(QNetworkRequest(server.url(QStringLiteral("/a"))));
    QTRY_VERIFY(plain->isFinished());
    QCOMPARE(plain->readAll(), QByteArray("one"));
    QNetworkRequest own(server.url(QStringLiteral("/b")));
    own.setRawHeader("User-Agent", "fake/1.0");
    QNetworkReply* named = network->get(own);
    QTRY_VERIFY(named->isFinished());
    plain->deleteLater();
    named->deleteLater();

    QCOMPARE(server.requests().size(), 2);
    auto agentOf = [](const TestHttpServer::Request& request) {
        for (const auto& [name, value] : request.headers)
            if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
                return value;
        return QByteArray();
    };
    QCOMPARE(agentOf(server.requests().at(0)), HttpSettings::userAgent());
    QCOMPARE(agentOf(server.requests().at(1)), QByteArray("fake/1.0"));
}

// A plug-in's request that carries its login, in a header or in its body,
// follows a redirect only within its own origin; anything else still may go.
void tst_PluginHostServices::aLoginNeverFollowsARedirectToAnotherOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("authorization");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("followed");
    QTest::newRow("a form sent on within its origin") << 307 << true << false << false << true;
    QTest::newRow("a form sent on to another origin") << 307 << true << false << true << false;
    QTest::newRow("a form sent on, 308") << 308 << true << false << true << false;
    QTest::newRow("a form answered by a page elsewhere") << 303 << true << false << true << true;
    QTest::newRow("a plain read elsewhere") << 302 << false << false << true << true;
    QTest::newRow("a signed read elsewhere") << 302 << false << true << true << false;
    QTest::newRow("a signed read within its origin") << 302 << false << true << false << true;
}

void tst_PluginHostServices::aLoginNeverFollowsARedirectToAnotherOrigin()
{
    QFETCH(int, status);
    QFETCH(bool, post);
    QFETCH(bool, authorization);
    QFETCH(bool, elsewhere);
    QFETCH(bool, followed);
    TestHttpServer origin;
    TestHttpServer other;
    QVERIFY(origin.listen());
    QVERIFY(other.listen());
    const QUrl target = (elsewhere ? other : origin).url(QStringLiteral("/landed"));
    origin.enqueue(TestHttpServer::Response::redirect(status, target.toEncoded()));
    (elsewhere ? other : origin).enqueue(TestHttpServer::Response::ok("landed"));

    QNetworkAccessManager* network = PluginHostServices::sharedInstance().networkAccess();
    QNetworkRequest request(origin.url(QStringLiteral("/start")));
    if (authorization)
        request.setRawHeader("Authorization", "OAuth oauth_token=\"secret-token\"");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = post ? network->post(request, QByteArray("oauth_token=secret-token"))
                                : network->get(request);
    QTRY_VERIFY(reply->isFinished());
    reply->deleteLater();
    if (followed) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("landed"));
    } else {
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(other.requests().isEmpty());
    }
    for (const TestHttpServer::Request& received : other.requests()) {
        QVERIFY(!received.body.contains("secret-token"));
        QVERIFY(received.header("Authorization").isEmpty());
    }
}

void tst_PluginHostServices::consoleAndSettingsReachTheApplication()
{
    RecordingConsole console;
    ConsoleSink::setSharedInstance(&console);
    PluginHostServices::sharedInstance().addToConsole(QStringLiteral("flickr said hello"));
    ConsoleSink::setSharedInstance(nullptr);
    QCOMPARE(console.lines, QStringList{QStringLiteral("flickr said hello")});

    QString shownKey;
    QObject observer;
    NotificationCenter::sharedInstance().observe(
        QStringLiteral("displaySettings"), &observer, [&shownKey](const Notification& note) {
            shownKey = note.userInfo.value(QStringLiteral("key")).toString();
        });
    PluginHostServices::sharedInstance().showSettings(QStringLiteral("flickr-up"));
    QTRY_COMPARE(shownKey, QStringLiteral("flickr-up"));
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_PluginHostServices)
#include "tst_pluginhostservices.moc"
