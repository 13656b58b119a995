// Authorising with the fake Flickr service: the loopback and typed-code roads,
// a wrong code, a foreign grant, the secret only in the keyring, Revoke, two
// bundles following one stored login, and a build without a key.
#include "BrowserCatcher.h"
#include "FUFlickrToken.h"
#include "FakeFlickr.h"
#include "FlickrTestDoubles.h"
#include "KeyChain.h"
#include "PLUMETPreferences.h"
#include "PluginHostServices.h"
#include "TestSecretService.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

const QString nsid = QStringLiteral("12037949754@N01");

} // namespace

class tst_FlickrToken : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loopbackGrantSignsIn();
    void typedCodeSignsInAndAWrongOneIsSaid();
    void foreignGrantIsIgnored();
    void revokeForgetsEverywhere();
    void storedLoginWithoutItsSecretIsSignedOut();
    void withoutAKeyNothingIsAsked();

private:
    int accessTokenRequests() const;
    bool signIn(FUFlickrToken& token);

    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    plumet::test::MapPreferences preferences;
    plumet::test::PageBrowser browser;
};

void tst_FlickrToken::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
}

void tst_FlickrToken::init()
{
    preferences.values = {
        {QStringLiteral("rv_flickr_service"),
         fake.serviceSetting({"request_token", "authorize", "access_token", "rest"})}};
    KeyChain::sharedInstance().removeGenericPassword(
        PluginHostServices::keyringService(QStringLiteral("flickr")), nsid);
}

int tst_FlickrToken::accessTokenRequests() const
{
    int requests = 0;
    for (const QJsonValue& entry : fake.log())
        requests += entry.toObject().value("path").toString() == "/services/oauth/access_token";
    return requests;
}

bool tst_FlickrToken::signIn(FUFlickrToken& token)
{
    plumet::test::BrowserCatcher catcher;
    token.authorize(true);
    if (!QTest::qWaitFor([&] { return token.state() == FUFlickrToken::State::AwaitingGrant; },
                         20000) ||
        catcher.opened().isEmpty())
        return false;
    token.finish(QString::fromUtf8(browser.fetch(catcher.opened().last())));
    return QTest::qWaitFor([&] { return token.isSignedIn(); }, 20000);
}

void tst_FlickrToken::loopbackGrantSignsIn()
{
    plumet::test::BrowserCatcher catcher;
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    QCOMPARE(token.state(), FUFlickrToken::State::SignedOut);
    token.authorize();
    QCOMPARE(token.state(), FUFlickrToken::State::RequestingToken);
    QTRY_COMPARE_WITH_TIMEOUT(token.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    QCOMPARE(catcher.opened().size(), 1);
    const QUrl page = catcher.opened().first();
    QCOMPARE(QUrlQuery(page).queryItemValue("perms"), QStringLiteral("write"));

    QUrl callback;
    browser.fetch(page, &callback);
    QCOMPARE(callback.host(), QStringLiteral("127.0.0.1"));
    browser.fetch(callback);
    QTRY_VERIFY_WITH_TIMEOUT(token.isSignedIn(), 20000);
    QCOMPARE(token.nsid(), nsid);
    QCOMPARE(token.username(), QStringLiteral("photofan"));
    QCOMPARE(token.errorString(), QString());
    QCOMPARE(token.keys().tokenSecret, QStringLiteral("access-secret"));

    // The secret is in the keyring and nowhere in the preferences.
    QCOMPARE(KeyChain::sharedInstance().genericPassword(
                 PluginHostServices::keyringService(QStringLiteral("flickr")), nsid),
             QStringLiteral("access-secret"));
    const QVariantMap stored = preferences.values.value("flickr_auth_key").toMap();
    QCOMPARE(stored,
             (QVariantMap{{"token", "72157-access"}, {"nsid", nsid}, {"username", "photofan"}}));
}

void tst_FlickrToken::typedCodeSignsInAndAWrongOneIsSaid()
{
    plumet::test::BrowserCatcher catcher;
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    token.authorize(true);
    QTRY_COMPARE_WITH_TIMEOUT(token.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    const QByteArray code = browser.fetch(catcher.opened().last());
    QVERIFY(code.startsWith("verifier-"));

    token.finish(QStringLiteral("wrong-code"));
    QTRY_COMPARE_WITH_TIMEOUT(token.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    QCOMPARE(token.errorString(),
             QStringLiteral("Flickr did not accept the code. Check it against the one Flickr's "
                            "page shows, and type it again."));
    QVERIFY(!token.isSignedIn());

    token.finish(QStringLiteral("  ") + QString::fromUtf8(code) + QStringLiteral("\n"));
    QTRY_VERIFY_WITH_TIMEOUT(token.isSignedIn(), 20000);
    QCOMPARE(token.errorString(), QString());
}

void tst_FlickrToken::foreignGrantIsIgnored()
{
    plumet::test::BrowserCatcher catcher;
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    token.authorize();
    QTRY_COMPARE_WITH_TIMEOUT(token.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    const int exchanges = accessTokenRequests();
    QUrl callback;
    browser.fetch(catcher.opened().last(), &callback);
    QUrl foreign = callback;
    QUrlQuery query(foreign);
    query.removeQueryItem("oauth_token");
    query.addQueryItem("oauth_token", "someone-elses");
    foreign.setQuery(query);
    browser.fetch(foreign);
    QUrl bare = callback;
    bare.setQuery(QString());
    browser.fetch(bare);
    // The listener hands the call over before it answers the browser, so a
    // grant taken would have started the exchange by now.
    QCOMPARE(token.state(), FUFlickrToken::State::AwaitingGrant);
    QCOMPARE(accessTokenRequests(), exchanges);

    token.cancel();
    QCOMPARE(token.state(), FUFlickrToken::State::SignedOut);
}

void tst_FlickrToken::revokeForgetsEverywhere()
{
    FUFlickrToken uploader(&PluginHostServices::sharedInstance(), &preferences);
    QVERIFY(signIn(uploader));
    // The other bundle's copy starts from the stored login.
    FUFlickrToken browserAddOn(&PluginHostServices::sharedInstance(), &preferences);
    QTRY_VERIFY(browserAddOn.isSignedIn());

    uploader.revoke();
    QVERIFY(!uploader.isSignedIn());
    QVERIFY(!preferences.values.contains("flickr_auth_key"));
    QTRY_COMPARE(KeyChain::sharedInstance().genericPassword(
                     PluginHostServices::keyringService(QStringLiteral("flickr")), nsid),
                 QString());
    QCOMPARE(browserAddOn.keys().token, QString());
    QVERIFY(!browserAddOn.isSignedIn());

    FUFlickrToken afterRestart(&PluginHostServices::sharedInstance(), &preferences);
    QCOMPARE(afterRestart.state(), FUFlickrToken::State::SignedOut);
}

void tst_FlickrToken::storedLoginWithoutItsSecretIsSignedOut()
{
    preferences.values.insert("flickr_auth_key",
                              QVariantMap{{"token", "old-frob-token"}, {"nsid", nsid}});
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    QCOMPARE(token.state(), FUFlickrToken::State::Loading);
    QTRY_COMPARE(token.state(), FUFlickrToken::State::SignedOut);
    QCOMPARE(token.keys().token, QString());
}

void tst_FlickrToken::withoutAKeyNothingIsAsked()
{
    // The service as a build without a key of its own has it: the placeholder.
    QVariantMap service = preferences.values.value("rv_flickr_service").toMap();
    service.remove("key");
    service.remove("secret");
    preferences.values.insert("rv_flickr_service", service);
    plumet::test::BrowserCatcher catcher;
    FUFlickrToken token(&PluginHostServices::sharedInstance(), &preferences);
    QVERIFY(!token.service().hasApplicationKey());
    const qsizetype requests = fake.log().size();
    token.authorize();
    QCOMPARE(token.state(), FUFlickrToken::State::SignedOut);
    QCOMPARE(token.errorString(),
             QStringLiteral("This build of plumet has no Flickr API key, so it cannot use "
                            "Flickr."));
    QCOMPARE(fake.log().size(), requests);
    QVERIFY(catcher.opened().isEmpty());
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_FlickrToken)
#include "tst_flickrtoken.moc"
