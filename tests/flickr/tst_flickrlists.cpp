// Sets, groups and contacts from the fake Flickr service: the caches, the
// name fallback, a fetch while one runs, offline and signed out, answers that
// keep the cache, photos added or refused, and a login the service rejects.
#include "FUFlickrContacts.h"
#include "FUFlickrGroups.h"
#include "FUFlickrParser.h"
#include "FUFlickrSets.h"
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

namespace {

const QString nsid = QStringLiteral("12037949754@N01");

} // namespace

class tst_FlickrLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void listsAreCachedByName();
    void secondFetchOfflineAndSignedOutFail();
    void failedOrEmptyAnswersKeepTheCache();
    void photosAreAddedOrRefusedInWords();
    void rejectedLoginSignsOut();

private:
    std::unique_ptr<FUFlickrToken> signedInToken();
    QJsonObject lastRequest() const { return fake.log().last().toObject(); }

    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    plumet::test::MapPreferences preferences;
    plumet::test::SwitchableServices services{PluginHostServices::sharedInstance()};
    QStringList alerts;
};

void tst_FlickrLists::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    FUFlickrParser::setAlertHook([this](const QString& message) { alerts << message; });
}

void tst_FlickrLists::cleanupTestCase()
{
    FUFlickrParser::setAlertHook({});
}

void tst_FlickrLists::init()
{
    alerts.clear();
    services.online = true;
    preferences.values = {{"rv_flickr_service", fake.serviceSetting({"rest"})},
                          {"flickr_auth_key", FakeFlickr::grantedLogin()}};
}

std::unique_ptr<FUFlickrToken> tst_FlickrLists::signedInToken()
{
    auto token = std::make_unique<FUFlickrToken>(&services, &preferences);
    QTest::qWaitFor([&] { return token->isSignedIn(); }, 10000);
    return token;
}

void tst_FlickrLists::listsAreCachedByName()
{
    auto token = signedInToken();
    QVERIFY(token->isSignedIn());
    QVERIFY(fake.script(
        "flickr.groups.pools.getGroups",
        {{"<rsp stat=\"ok\"><groups><group nsid=\"34@N00\" name=\"Salt &amp; Pepper\" />"
          "<group nsid=\"35@N00\" name=\"Dogs\" /><group nsid=\"36@N00\" name=\"Dogs\" />"
          "</groups></rsp>"}}));
    FUFlickrGroups groups(*token, &services, &preferences);
    QSignalSpy fetched(&groups, &FUFlickrList::listFetched);
    groups.download();
    QVERIFY(fetched.wait(20000));
    QCOMPARE(groups.cached(), (QVariantMap{{"Salt & Pepper", "34@N00"}, {"Dogs", "36@N00"}}));
    QVERIFY(lastRequest().value("problem").isNull());
    QVERIFY(!lastRequest().value("params").toObject().contains("user_id"));
    // A list is XML, asked for as XML (and held to the XML answers' cap).
    QCOMPARE(lastRequest().value("accept").toString(), QStringLiteral("text/xml"));

    QVERIFY(fake.script("flickr.photosets.getList",
                        {{"<rsp stat=\"ok\"><photosets><photoset id=\"72157\"><title>Beach</title>"
                          "<description/></photoset></photosets></rsp>"}}));
    FUFlickrSets sets(*token, &services, &preferences);
    QSignalSpy setsFetched(&sets, &FUFlickrList::listFetched);
    sets.download();
    QVERIFY(setsFetched.wait(20000));
    QCOMPARE(preferences.values.value("fuflickr_sets").toMap(), (QVariantMap{{"Beach", "72157"}}));
    QCOMPARE(lastRequest().value("params").toObject().value("user_id").toString(), nsid);

    QVERIFY(fake.script("flickr.contacts.getList",
                        {{"<rsp stat=\"ok\"><contacts><contact nsid=\"1@N01\" username=\"bee\" "
                          "realname=\"Bea Keeper\" /><contact nsid=\"2@N01\" username=\"ant\" />"
                          "</contacts></rsp>"}}));
    FUFlickrContacts contacts(*token, &services, &preferences);
    QSignalSpy contactsFetched(&contacts, &FUFlickrList::listFetched);
    contacts.download();
    QVERIFY(contactsFetched.wait(20000));
    QCOMPARE(contacts.cached(), (QVariantMap{{"Bea Keeper", "1@N01"}, {"ant", "2@N01"}}));
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrLists::secondFetchOfflineAndSignedOutFail()
{
    auto token = signedInToken();
    QVERIFY(fake.script("flickr.groups.pools.getGroups",
                        {{"<rsp stat=\"ok\"><groups/></rsp>", 200, "text/xml", 0.5}}));
    FUFlickrGroups groups(*token, &services, &preferences);
    QSignalSpy fetched(&groups, &FUFlickrList::listFetched);
    QSignalSpy failed(&groups, &FUFlickrList::listFailed);
    const qsizetype before = fake.log().size();
    groups.download();
    groups.download();
    QVERIFY(failed.isEmpty()); // never inside the call
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(fetched.wait(20000));
    QCOMPARE(fake.log().size(), before + 1);

    services.online = false;
    groups.download();
    QTRY_COMPARE(failed.size(), 2);
    services.online = true;

    preferences.values.remove("flickr_auth_key");
    groups.download();
    QTRY_COMPARE(failed.size(), 3);
    QCOMPARE(fake.log().size(), before + 1);

    // A build without a key of its own asks nothing, signed in or not.
    preferences.values.insert("flickr_auth_key", FakeFlickr::grantedLogin());
    preferences.values.insert("rv_flickr_service",
                              QVariantMap{{"rest", fake.url("/services/rest/").toString()}});
    FUFlickrToken keyless(&services, &preferences);
    QTRY_VERIFY(keyless.isSignedIn());
    FUFlickrGroups noKey(keyless, &services, &preferences);
    QSignalSpy refused(&noKey, &FUFlickrList::listFailed);
    noKey.download();
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(fake.log().size(), before + 1);
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrLists::failedOrEmptyAnswersKeepTheCache()
{
    preferences.values.insert("fuflickr_sets", QVariantMap{{"Old", "1"}});
    auto token = signedInToken();
    FUFlickrSets sets(*token, &services, &preferences);
    QSignalSpy fetched(&sets, &FUFlickrList::listFetched);
    QSignalSpy failed(&sets, &FUFlickrList::listFailed);

    QVERIFY(fake.script("flickr.photosets.getList", {{"<rsp stat=\"ok\"><photosets/></rsp>"}}));
    sets.download();
    QVERIFY(fetched.wait(20000));
    QVERIFY(fake.script(
        "flickr.photosets.getList",
        {{"<rsp stat=\"fail\"><err code=\"105\" msg=\"Service currently unavailable\" /></rsp>"}}));
    sets.download();
    QVERIFY(failed.wait(20000));
    QCOMPARE(alerts, QStringList{"Service currently unavailable"});
    QVERIFY(
        fake.script("flickr.photosets.getList", {{"<html>Bad Gateway</html>", 502, "text/html"}}));
    sets.download();
    QVERIFY(failed.wait(20000));
    QCOMPARE(sets.cached(), (QVariantMap{{"Old", "1"}}));
}

void tst_FlickrLists::photosAreAddedOrRefusedInWords()
{
    auto token = signedInToken();
    FUFlickrSets sets(*token, &services, &preferences);
    QSignalSpy added(&sets, &FUFlickrList::photoAdded);
    sets.addPhoto("2995", QString());
    QVERIFY(added.wait(5000));
    QCOMPARE(added.last(), (QVariantList{true, QString()}));

    QVERIFY(fake.script("flickr.photosets.addPhoto", {{"<rsp stat=\"ok\"/>"}}));
    sets.addPhoto("2995", "72157");
    QVERIFY(added.wait(20000));
    QCOMPARE(added.last(), (QVariantList{true, QString()}));
    const QJsonObject params = lastRequest().value("params").toObject();
    QCOMPARE(params.value("photoset_id").toString(), QStringLiteral("72157"));
    QCOMPARE(params.value("photo_id").toString(), QStringLiteral("2995"));

    FUFlickrGroups groups(*token, &services, &preferences);
    QSignalSpy groupAdded(&groups, &FUFlickrList::photoAdded);
    QVERIFY(
        fake.script("flickr.groups.pools.add",
                    {{"<rsp stat=\"fail\"><err code=\"5\" msg=\"Photo limit reached\" /></rsp>"}}));
    groups.addPhoto("2995", "34@N00");
    QVERIFY(groupAdded.wait(20000));
    QCOMPARE(groupAdded.last(), (QVariantList{false, QStringLiteral("Photo limit reached")}));
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrLists::rejectedLoginSignsOut()
{
    auto token = signedInToken();
    QVERIFY(fake.script("flickr.contacts.getList",
                        {{"oauth_problem=token_rejected", 401, "text/plain"}}));
    FUFlickrContacts contacts(*token, &services, &preferences);
    QSignalSpy failed(&contacts, &FUFlickrList::listFailed);
    contacts.download();
    QVERIFY(failed.wait(20000));
    QVERIFY(!token->isSignedIn());
    QCOMPARE(token->errorString(),
             QStringLiteral("Flickr no longer accepts this login. Authorize again."));
    QVERIFY(!preferences.values.contains("flickr_auth_key"));
    // The keyring item goes with it; put it back for the other cases.
    QTRY_COMPARE(KeyChain::sharedInstance().genericPassword(
                     PluginHostServices::keyringService("flickr"), nsid),
                 QString());
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_FlickrLists)
#include "tst_flickrlists.moc"
