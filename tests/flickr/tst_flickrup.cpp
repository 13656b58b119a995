// The Flickr uploader against the fake service: a picture through ticket,
// set, group and sizes to its addresses; what it refuses; a rejected ticket;
// the service's words in the error; a set that refuses; Cancel mid-poll; the
// poll's limit; hostile names; and the size choice.
#include "FUFlickrParser.h"
#include "FUFlickrToken.h"
#include "FUUploadWorker.h"
#include "FakeFlickr.h"
#include "FlickrUp.h"
#include "KeyChain.h"
#include "PluginHostServices.h"
#include "TestSecretService.h"

#include <QJsonObject>
#include <QTest>

namespace {

class MapPreferences : public PLUMETPreferences {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
    }
    QVariantMap values;
};

struct Outcome {
    bool ended = false;
    std::optional<QString> error;
    QVariantMap answer;
    QStringList statuses;
};

PLUMETUploaderProtocol::Callbacks into(Outcome& outcome)
{
    PLUMETUploaderProtocol::Callbacks callbacks;
    callbacks.error = [&outcome](const QString& message) {
        outcome.ended = true;
        outcome.error = message;
    };
    callbacks.success = [&outcome](const QVariantMap& answer) {
        outcome.ended = true;
        outcome.answer = answer;
    };
    callbacks.status = [&outcome](const QString& text) { outcome.statuses << text; };
    return callbacks;
}

const QString nsid = QStringLiteral("12037949754@N01");

const QByteArray sizesAnswer =
    "<rsp stat=\"ok\"><sizes>"
    "<size label=\"Square\" width=\"75\" height=\"75\" source=\"https://live.test/1_s.jpg\" />"
    "<size label=\"Thumbnail\" width=\"100\" height=\"75\" source=\"https://live.test/1_t.jpg\" />"
    "<size label=\"Small\" width=\"240\" height=\"180\" source=\"https://live.test/1_m.jpg\" />"
    "<size label=\"Medium\" width=\"500\" height=\"375\" source=\"https://live.test/1.jpg\" />"
    "</sizes></rsp>";

} // namespace

class tst_FlickrUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pictureReachesItsAddresses();
    void refusesMoviesAndASecondUpload();
    void rejectedTicketEndsTheUpload();
    void serviceWordsReachTheError();
    void refusedSetStillSucceeds();
    void cancelMidPollStopsChecking();
    void pollingHasALimit();
    void hostileNamesStayInTheirHeader();
    void sizeChoice_data();
    void sizeChoice();

private:
    QVariantMap request(const QString& name = QStringLiteral("Beach.jpg")) const;
    int checksLogged() const;

    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    MapPreferences preferences;
    std::unique_ptr<FlickrUp> uploader;
    QStringList alerts;
};

void tst_FlickrUp::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    FUFlickrParser::setAlertHook([this](const QString& message) { alerts << message; });
}

void tst_FlickrUp::cleanupTestCase()
{
    uploader.reset();
    FUFlickrParser::setAlertHook({});
}

void tst_FlickrUp::init()
{
    alerts.clear();
    preferences.values = {
        {"rv_flickr_service", QVariantMap{{"rest", fake.url("/services/rest/").toString()},
                                          {"upload", fake.url("/services/upload/").toString()},
                                          {"photos", fake.url("/photos/").toString()},
                                          {"key", "testkey"},
                                          {"secret", "testsecret"}}},
        {"flickr_auth_key",
         QVariantMap{{"token", "72157-access"}, {"nsid", nsid}, {"username", "photofan"}}},
        {"fuflickr_sets", QVariantMap{{"Beach days", "721"}}}};
    uploader = std::make_unique<FlickrUp>();
    uploader->setPreferences(&preferences);
    uploader->setHostServices(&PluginHostServices::sharedInstance());
    uploader->setPolling(50, 60000);
    QVERIFY(uploader->token());
    QTRY_VERIFY(uploader->token()->isSignedIn());
    QVERIFY(fake.script("upload", {{"<rsp stat=\"ok\"><ticketid>77</ticketid></rsp>"}}));
    QVERIFY(fake.script(
        "flickr.photos.upload.checkTickets",
        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"0\" /></uploader></rsp>"},
         {"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"1\" photoid=\"2995\" "
          "/></uploader></rsp>"}}));
    QVERIFY(fake.script("flickr.photosets.addPhoto", {{"<rsp stat=\"ok\"/>"}}));
    QVERIFY(fake.script("flickr.groups.pools.add", {{"<rsp stat=\"ok\"/>"}}));
    QVERIFY(fake.script("flickr.photos.getSizes", {{sizesAnswer}}));
}

QVariantMap tst_FlickrUp::request(const QString& name) const
{
    return {{"type", "image/png"},
            {"name", name},
            {"bits", QByteArray(4096, 'p')},
            {"thumbbits", QByteArray(10, 't')},
            {"summary", "At the sea"},
            {"fuflickr_tags", QStringList{"blog", "new york", "a\"b"}},
            {"fuflickr_setid", "721"},
            {"fuflickr_groupid", "34@N00"},
            {"width", 500},
            {"height", 375},
            {"thumbwidth", 100},
            {"thumbheight", 75}};
}

int tst_FlickrUp::checksLogged() const
{
    int checks = 0;
    for (const QJsonValue& entry : fake.log())
        checks +=
            entry.toObject().value("method").toString() == "flickr.photos.upload.checkTickets";
    return checks;
}

void tst_FlickrUp::pictureReachesItsAddresses()
{
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(outcome.answer.value("url").toString(), QStringLiteral("https://live.test/1.jpg"));
    QCOMPARE(outcome.answer.value("thumburl").toString(),
             QStringLiteral("https://live.test/1_t.jpg"));
    QCOMPARE(outcome.answer.value("source").toString(),
             fake.url("/photos/" + nsid + "/2995").toString());
    QCOMPARE(outcome.answer.value("fuflickr_photoid").toString(), QStringLiteral("2995"));
    QVERIFY(!outcome.answer.contains("bits") && !outcome.answer.contains("thumbbits"));
    QVERIFY(!outcome.answer.contains("fuflickr_ticket"));
    QCOMPARE(outcome.statuses,
             (QStringList{"Uploading \"Beach.jpg\"...", "Waiting for upload confirmation...",
                          "Assigning to set...", "Assigning to group...",
                          "Retrieving info for photo..."}));

    QJsonObject upload;
    for (const QJsonValue& entry : fake.log())
        if (entry.toObject().value("method").toString() == "upload")
            upload = entry.toObject();
    QVERIFY(upload.value("problem").isNull());
    const QJsonObject fields = upload.value("fields").toObject();
    QCOMPARE(fields.value("tags").toString(), QStringLiteral("blog \"new york\" ab"));
    QCOMPARE(fields.value("title").toString(), QStringLiteral("Beach.jpg"));
    QCOMPARE(fields.value("description").toString(), QStringLiteral("At the sea"));
    QCOMPARE(fields.value("async").toString(), QStringLiteral("1"));
    QCOMPARE(fields.value("is_public").toString(), QStringLiteral("1"));
    QCOMPARE(fields.value("photo").toObject().value("type").toString(),
             QStringLiteral("image/jpeg"));
    QCOMPARE(fields.value("photo").toObject().value("bytes").toInt(), 4096);
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrUp::refusesMoviesAndASecondUpload()
{
    Outcome movie;
    QVariantMap film = request(QStringLiteral("Clip.mov"));
    film.insert("type", "video/quicktime");
    uploader->uploadData(film, into(movie));
    QCOMPARE(movie.error,
             std::optional<QString>(QStringLiteral("Flickr only allows image uploads!")));

    Outcome first, second;
    uploader->uploadData(request(), into(first));
    uploader->uploadData(request(), into(second));
    QVERIFY(second.error && second.error->startsWith("You are already uploading a file to Flickr"));
    QTRY_VERIFY_WITH_TIMEOUT(first.ended, 30000);
    QVERIFY(!first.error);
}

void tst_FlickrUp::rejectedTicketEndsTheUpload()
{
    QVERIFY(fake.script(
        "flickr.photos.upload.checkTickets",
        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"2\" /></uploader></rsp>"}}));
    const int before = checksLogged();
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QCOMPARE(outcome.error,
             std::optional<QString>(QStringLiteral("Flickr did not accept the file for upload.")));
    QTest::qWait(300);
    QCOMPARE(checksLogged(), before + 1);
}

void tst_FlickrUp::serviceWordsReachTheError()
{
    QVERIFY(fake.script(
        "upload",
        {{"<rsp stat=\"fail\"><err code=\"5\" msg=\"Filetype was not recognised\" /></rsp>"}}));
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QCOMPARE(outcome.error,
             std::optional<QString>(QStringLiteral(
                 "Did not get an upload confirmation from Flickr: Filetype was not recognised")));
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrUp::refusedSetStillSucceeds()
{
    QVERIFY(fake.script(
        "flickr.photosets.addPhoto",
        {{"<rsp stat=\"fail\"><err code=\"3\" msg=\"Photo already in set\" /></rsp>"}}));
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY(!outcome.error);
    QVERIFY(outcome.statuses.contains(
        "Uploaded, but not added to the set “Beach days”: Photo already in set"));
    QCOMPARE(outcome.answer.value("url").toString(), QStringLiteral("https://live.test/1.jpg"));
}

void tst_FlickrUp::cancelMidPollStopsChecking()
{
    QVERIFY(fake.script(
        "flickr.photos.upload.checkTickets",
        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"0\" /></uploader></rsp>"}}));
    Outcome outcome;
    const int before = checksLogged();
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(checksLogged() >= before + 2, 30000);
    uploader->cancel();
    const int atCancel = checksLogged();
    QTest::qWait(400);
    QVERIFY(checksLogged() <= atCancel + 1); // at most the one in flight
    QVERIFY(!outcome.ended);

    // A new upload is taken at once.
    QVERIFY(fake.script("flickr.photos.upload.checkTickets",
                        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"1\" "
                          "photoid=\"2995\" /></uploader></rsp>"}}));
    Outcome next;
    uploader->uploadData(request(), into(next));
    QTRY_VERIFY_WITH_TIMEOUT(next.ended, 30000);
    QVERIFY(!next.error);
}

void tst_FlickrUp::pollingHasALimit()
{
    QVERIFY(fake.script(
        "flickr.photos.upload.checkTickets",
        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"0\" /></uploader></rsp>"}}));
    uploader->setPolling(50, 300);
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral(
                                "Flickr did not confirm the upload within 30 minutes.")));
}

void tst_FlickrUp::hostileNamesStayInTheirHeader()
{
    Outcome outcome;
    uploader->uploadData(request(QStringLiteral("a\"b\r\nContent-Type: text/html\\x.jpg")),
                         into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY(!outcome.error);
    QJsonObject upload;
    for (const QJsonValue& entry : fake.log())
        if (entry.toObject().value("method").toString() == "upload")
            upload = entry.toObject();
    const QJsonObject fields = upload.value("fields").toObject();
    QCOMPARE(fields.value("title").toString(),
             QStringLiteral("a\"bContent-Type: text/html\\x.jpg"));
    QCOMPARE(fields.value("photo").toObject().value("type").toString(),
             QStringLiteral("image/jpeg"));
    QCOMPARE(fields.value("photo").toObject().value("filename").toString(),
             QStringLiteral("a\"bContent-Type: text/html\\x.jpg"));
    QCOMPARE(FUUploadWorker::headerFileName(QStringLiteral("a\"b\r\n\\c")),
             QStringLiteral("a\\\"b\\\\c"));
}

void tst_FlickrUp::sizeChoice_data()
{
    QTest::addColumn<QVariantMap>("wanted");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("thumburl");
    QTest::newRow("exact") << QVariantMap{{"width", 500},
                                          {"height", 375},
                                          {"thumbwidth", 100},
                                          {"thumbheight", 75}}
                           << "https://live.test/1.jpg"
                           << "https://live.test/1_t.jpg";
    QTest::newRow("between sizes")
        << QVariantMap{{"width", 400}, {"height", 300}} << "https://live.test/1_m.jpg" << QString();
    QTest::newRow("smaller than all falls back to a label")
        << QVariantMap{{"width", 10}, {"height", 10}} << "https://live.test/1.jpg"
        << "https://live.test/1.jpg";
    QTest::newRow("no wish") << QVariantMap{} << "https://live.test/1.jpg"
                             << "https://live.test/1.jpg";
}

void tst_FlickrUp::sizeChoice()
{
    QFETCH(QVariantMap, wanted);
    QFETCH(QString, url);
    QFETCH(QString, thumburl);
    FUFlickrParser reader(sizesAnswer);
    QVERIFY(reader.parseList("size"));
    const QVariantMap chosen = FUUploadWorker::chooseSizes(reader.flickrResult(), wanted);
    QCOMPARE(chosen.value("url").toString(), url);
    QCOMPARE(chosen.value("thumburl").toString(), thumburl);
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_FlickrUp)
#include "tst_flickrup.moc"
