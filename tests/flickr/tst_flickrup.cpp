// The Flickr uploader against the fake service: a picture through ticket,
// set, group and sizes to its addresses; what it refuses; the answers that
// end an upload, in the service's words; a login refused on the way; a set or
// group that refuses; a second upload; Cancel mid-poll; the poll's limit; a
// large picture's memory; the parts sent; hostile names; and the size choice.
#include "FUFlickrParser.h"
#include "FUFlickrToken.h"
#include "FUUploadWorker.h"
#include "FakeFlickr.h"
#include "FlickrTestDoubles.h"
#include "FlickrUp.h"
#include "KeyChain.h"
#include "PluginHostServices.h"
#include "ProcessMemory.h"
#include "TestSecretService.h"

#include <QJsonObject>
#include <QTest>

namespace {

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

using plumet::test::sizesAnswer;

} // namespace

class tst_FlickrUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pictureReachesItsAddresses();
    void firstUploadWaitsForTheKeyring();
    void loginMadeElsewhereSignsTheFirstUpload();
    void signedOutUploadSendsNothing();
    void refusesMoviesAndASecondUpload();
    void refusesAnEmptyFileBeforeSending();
    void rejectedTicketEndsTheUpload_data();
    void rejectedTicketEndsTheUpload();
    void refusedLoginSignsOut_data();
    void refusedLoginSignsOut();
    void refusedSetOrGroupStillSucceeds_data();
    void refusedSetOrGroupStillSucceeds();
    void secondUploadAfterASuccess();
    void cancelMidPollStopsChecking();
    void pollingHasALimit();
    void largePictureIsNotCopied();
    void noSummaryAndNoTagsSendNeither();
    void hostileNamesStayInTheirHeader();
    void sizeChoice_data();
    void sizeChoice();

private:
    QVariantMap request(const QString& name = QStringLiteral("Beach.jpg")) const;
    int checksLogged() const;
    QJsonObject lastUpload() const;
    // A worker of our own, for what the uploader does not show: its timer
    // and its request in flight.
    std::unique_ptr<FUUploadWorker> startWorker(const QVariantMap& item, Outcome& outcome);

    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    plumet::test::MapPreferences preferences;
    std::unique_ptr<FlickrUp> uploader;
    QStringList alerts;
};

void tst_FlickrUp::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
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
    // A refused login removes the item; every test starts signed in.
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    preferences.values = {{"rv_flickr_service", fake.serviceSetting({"rest", "upload", "photos"})},
                          {"flickr_auth_key", FakeFlickr::grantedLogin()},
                          {"fuflickr_sets", QVariantMap{{"Beach days", "721"}}},
                          {"fuflickr_groups", QVariantMap{{"Dogs", "34@N00"}}}};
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

QJsonObject tst_FlickrUp::lastUpload() const
{
    QJsonObject upload;
    for (const QJsonValue& entry : fake.log())
        if (entry.toObject().value("method").toString() == "upload")
            upload = entry.toObject();
    return upload;
}

std::unique_ptr<FUUploadWorker> tst_FlickrUp::startWorker(const QVariantMap& item, Outcome& outcome)
{
    auto worker = std::make_unique<FUUploadWorker>(item, *uploader->token(),
                                                   &PluginHostServices::sharedInstance(),
                                                   &preferences, into(outcome));
    worker->setPolling(50, 60000);
    worker->upload();
    return worker;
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

    const QJsonObject upload = lastUpload();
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
    // The sizes are XML, asked for as XML.
    for (const QJsonValue& entry : fake.log())
        if (entry.toObject().value("method") == QLatin1String("flickr.photos.getSizes"))
            QCOMPARE(entry.toObject().value("accept").toString(), QStringLiteral("text/xml"));
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrUp::firstUploadWaitsForTheKeyring()
{
    // A fresh start: the login's secret is still being read when the upload comes.
    uploader = std::make_unique<FlickrUp>();
    uploader->setPreferences(&preferences);
    uploader->setHostServices(&PluginHostServices::sharedInstance());
    uploader->setPolling(50, 60000);
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QCOMPARE(uploader->token()->state(), FUFlickrToken::State::Loading);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(lastUpload().value("token").toString(), QStringLiteral("72157-access"));
}

void tst_FlickrUp::loginMadeElsewhereSignsTheFirstUpload()
{
    // Started signed out: nothing stored yet.
    preferences.values.remove("flickr_auth_key");
    uploader = std::make_unique<FlickrUp>();
    uploader->setPreferences(&preferences);
    uploader->setHostServices(&PluginHostServices::sharedInstance());
    uploader->setPolling(50, 60000);
    QCOMPARE(uploader->token()->state(), FUFlickrToken::State::SignedOut);
    // The photo browser signs in: the secret into the keyring, then the login
    // into the preferences, as it stores them.
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    preferences.values.insert("flickr_auth_key", FakeFlickr::grantedLogin());
    // The very first upload goes out signed with it.
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(lastUpload().value("token").toString(), QStringLiteral("72157-access"));
    QVERIFY(uploader->token()->isSignedIn());
}

void tst_FlickrUp::signedOutUploadSendsNothing()
{
    uploader->token()->revoke();
    // Gone from the keyring before the next test puts it back.
    QTRY_COMPARE(KeyChain::sharedInstance().genericPassword(
                     PluginHostServices::keyringService("flickr"), nsid),
                 QString());
    const qsizetype requests = fake.log().size();
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY(outcome.ended);
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral(
                                "plumet is not authorized to upload to Flickr. Authorize it in "
                                "the upload settings of the attachment.")));
    QCOMPARE(fake.log().size(), requests);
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

void tst_FlickrUp::refusesAnEmptyFileBeforeSending()
{
    const qsizetype requests = fake.log().size();
    Outcome outcome;
    QVariantMap empty = request(QStringLiteral("Blank\n.jpg"));
    empty.insert("bits", QByteArray());
    uploader->uploadData(empty, into(outcome));
    QTRY_VERIFY(outcome.ended);
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral(
                                "“Blank .jpg” is empty: there is nothing to upload to Flickr.")));
    QCOMPARE(fake.log().size(), requests);
    // And the next upload is taken at once.
    Outcome next;
    uploader->uploadData(request(), into(next));
    QTRY_VERIFY_WITH_TIMEOUT(next.ended, 30000);
    QVERIFY(!next.error);
}

void tst_FlickrUp::rejectedTicketEndsTheUpload_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("checks");
    // Whether the answer is in the shape the service documents for it.
    QTest::addColumn<bool>("documented");
    const QString check = QStringLiteral("flickr.photos.upload.checkTickets");
    const QString rejected = QStringLiteral("Flickr did not accept the file for upload.");
    QTest::newRow("upload refused in words")
        << "upload"
        << QByteArray("<rsp stat=\"fail\"><err code=\"5\" msg=\"Filetype was not recognised\" "
                      "/></rsp>")
        << "Did not get an upload confirmation from Flickr: Filetype was not recognised" << 0
        << true;
    QTest::newRow("no ticket in the upload answer")
        << "upload" << QByteArray("<rsp stat=\"ok\"></rsp>")
        << "Did not get an upload confirmation from Flickr." << 0 << false;
    QTest::newRow("ticket invalid")
        << check
        << QByteArray(
               "<rsp stat=\"ok\"><uploader><ticket id=\"77\" invalid=\"1\" /></uploader></rsp>")
        << rejected << 1 << true;
    QTest::newRow("ticket rejected")
        << check
        << QByteArray(
               "<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"2\" /></uploader></rsp>")
        << rejected << 1 << true;
    QTest::newRow("ticket missing from the check")
        << check << QByteArray("<rsp stat=\"ok\"><uploader></uploader></rsp>") << rejected << 1
        << true;
    QTest::newRow("only another ticket in the check")
        << check
        << QByteArray("<rsp stat=\"ok\"><uploader><ticket id=\"78\" complete=\"1\" "
                      "photoid=\"9\" /></uploader></rsp>")
        << rejected << 1 << true;
    QTest::newRow("check refused in words")
        << check
        << QByteArray("<rsp stat=\"fail\"><err code=\"105\" msg=\"Service currently "
                      "unavailable\" /></rsp>")
        << "Flickr did not confirm the upload: Service currently unavailable" << 1 << true;
    QTest::newRow("sizes refused in words")
        << "flickr.photos.getSizes"
        << QByteArray("<rsp stat=\"fail\"><err code=\"1\" msg=\"Photo not found\" /></rsp>")
        << "Could not retrieve image URL from Flickr: Photo not found" << 2 << true;
    QTest::newRow("no usable size")
        << "flickr.photos.getSizes" << QByteArray("<rsp stat=\"ok\"><sizes></sizes></rsp>")
        << "Could not retrieve image URL from Flickr" << 2 << true;
}

void tst_FlickrUp::rejectedTicketEndsTheUpload()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(int, checks);
    QFETCH(bool, documented);
    QVERIFY(fake.script(method, {documented ? FakeFlickr::Answer{answer}
                                            : FakeFlickr::undocumentedAnswer(answer)}));
    const int before = checksLogged();
    Outcome outcome;
    const auto worker = startWorker(request(), outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QCOMPARE(outcome.error, std::optional<QString>(error));
    // Nothing is due any more and nothing is out: no check can follow.
    QVERIFY(!worker->isPolling());
    QVERIFY(!worker->isWaitingForAnswer());
    QCOMPARE(checksLogged(), before + checks);
    QVERIFY(alerts.isEmpty());
    QVERIFY(uploader->token()->isSignedIn());
}

void tst_FlickrUp::refusedLoginSignsOut_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("mid-poll") << "flickr.photos.upload.checkTickets";
    QTest::newRow("at the sizes") << "flickr.photos.getSizes";
}

void tst_FlickrUp::refusedLoginSignsOut()
{
    QFETCH(QString, method);
    const FakeFlickr::Answer refused{"oauth_problem=token_rejected", 401, "text/plain"};
    const FakeFlickr::Answer processing{
        "<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"0\" /></uploader></rsp>"};
    // Mid-poll: the first check finds the photo still being processed.
    if (method == QLatin1String("flickr.photos.upload.checkTickets"))
        QVERIFY(fake.script(method, {processing, refused}));
    else
        QVERIFY(fake.script(method, {refused}));
    Outcome outcome;
    const auto worker = startWorker(request(), outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral(
                                "Flickr no longer accepts this login. Authorize again.")));
    QVERIFY(!worker->isPolling());
    QVERIFY(!uploader->token()->isSignedIn());
    QVERIFY(!preferences.values.contains("flickr_auth_key"));
    QTRY_COMPARE(KeyChain::sharedInstance().genericPassword(
                     PluginHostServices::keyringService("flickr"), nsid),
                 QString());
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrUp::refusedSetOrGroupStillSucceeds_data()
{
    const QByteArray refused =
        "<rsp stat=\"fail\"><err code=\"3\" msg=\"Photo limit reached\" /></rsp>";
    const QByteArray ok = "<rsp stat=\"ok\"/>";
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QString>("note");
    QTest::newRow("set") << refused << ok
                         << "Uploaded, but not added to the set “Beach days”: Photo limit reached";
    QTest::newRow("group") << ok << refused
                           << "Uploaded, but not added to the group “Dogs”: Photo limit reached";
    QTest::newRow("both") << refused << refused
                          << "Uploaded, but not added to the set “Beach days”: Photo limit "
                             "reached Uploaded, but not added to the group “Dogs”: Photo limit "
                             "reached";
}

void tst_FlickrUp::refusedSetOrGroupStillSucceeds()
{
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, group);
    QFETCH(QString, note);
    QVERIFY(fake.script("flickr.photosets.addPhoto", {{set}}));
    QVERIFY(fake.script("flickr.groups.pools.add", {{group}}));
    Outcome outcome;
    uploader->uploadData(request(), into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY(!outcome.error);
    // The host keeps the last status line as the upload's outcome.
    QCOMPARE(outcome.statuses.last(), note);
    QCOMPARE(outcome.answer.value("url").toString(), QStringLiteral("https://live.test/1.jpg"));
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrUp::secondUploadAfterASuccess()
{
    Outcome first;
    uploader->uploadData(request(), into(first));
    QTRY_VERIFY_WITH_TIMEOUT(first.ended, 30000);
    QVERIFY(!first.error);
    Outcome second;
    uploader->uploadData(request(QStringLiteral("Dunes.jpg")), into(second));
    QTRY_VERIFY_WITH_TIMEOUT(second.ended, 30000);
    QVERIFY2(!second.error, qPrintable(second.error.value_or(QString())));
    QCOMPARE(second.answer.value("url").toString(), QStringLiteral("https://live.test/1.jpg"));
    QCOMPARE(lastUpload().value("fields").toObject().value("title").toString(),
             QStringLiteral("Dunes.jpg"));
}

void tst_FlickrUp::cancelMidPollStopsChecking()
{
    // The second check's answer is slow: Cancel finds it in flight.
    const FakeFlickr::Answer processing{
        "<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"0\" /></uploader></rsp>"};
    FakeFlickr::Answer slow = processing;
    slow.delaySeconds = 60;
    QVERIFY(fake.script("flickr.photos.upload.checkTickets", {processing, slow}));
    Outcome outcome;
    const int before = checksLogged();
    const auto worker = startWorker(request(), outcome);
    QTRY_VERIFY_WITH_TIMEOUT(checksLogged() >= before + 2, 30000);
    QVERIFY(worker->isWaitingForAnswer());
    worker->cancel();
    // Nothing is due and nothing is out: no further check can be sent.
    QVERIFY(!worker->isPolling());
    QVERIFY(!worker->isWaitingForAnswer());
    QVERIFY(!outcome.ended);

    // Through the uploader: a new upload is taken at once after Cancel.
    Outcome cancelled;
    uploader->uploadData(request(), into(cancelled));
    QTRY_VERIFY_WITH_TIMEOUT(checksLogged() >= before + 3, 30000);
    uploader->cancel();
    QVERIFY(fake.script("flickr.photos.upload.checkTickets",
                        {{"<rsp stat=\"ok\"><uploader><ticket id=\"77\" complete=\"1\" "
                          "photoid=\"2995\" /></uploader></rsp>"}}));
    Outcome next;
    uploader->uploadData(request(), into(next));
    QTRY_VERIFY_WITH_TIMEOUT(next.ended, 30000);
    QVERIFY(!next.error);
    QVERIFY(!cancelled.ended);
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

void tst_FlickrUp::largePictureIsNotCopied()
{
    constexpr qint64 size = 20 * 1024 * 1024;
    QVERIFY(plumet::test::resetPeakMemory(true));
    const qint64 before = plumet::test::statusKilobytes("VmHWM");
    QVERIFY(before > 0);
    {
        QVariantMap item = request();
        // Bytes of their own in every page, so that the picture is resident.
        QByteArray bits(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bits[i] = char(i * 7);
        item.insert("bits", bits);
        bits.clear();
        Outcome outcome;
        uploader->uploadData(item, into(outcome));
        item.clear();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 120000);
        QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    }
    const qint64 peak = (plumet::test::statusKilobytes("VmHWM") - before) * 1024;
    qInfo("peak %.1f MB while uploading a %lld MB picture", peak / 1048576.0, size / 1048576);
    QCOMPARE(
        lastUpload().value("fields").toObject().value("photo").toObject().value("bytes").toInt(),
        int(size));
    QVERIFY2(peak < size * 5 / 2, qPrintable(QStringLiteral("peak %1 MB for a %2 MB picture")
                                                 .arg(peak / 1048576.0, 0, 'f', 1)
                                                 .arg(size / 1048576)));
}

void tst_FlickrUp::noSummaryAndNoTagsSendNeither()
{
    QVariantMap item = request();
    item.remove("summary");
    item.remove("fuflickr_tags");
    Outcome outcome;
    uploader->uploadData(item, into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY(!outcome.error);
    const QJsonObject upload = lastUpload();
    // The fake checked the signature over exactly these fields.
    QVERIFY(upload.value("problem").isNull());
    QStringList parts;
    for (const QJsonValue& part : upload.value("parts").toArray())
        parts << part.toString();
    QCOMPARE(parts, (QStringList{"api_key", "async", "title", "is_public", "photo"}));
}

void tst_FlickrUp::hostileNamesStayInTheirHeader()
{
    Outcome outcome;
    uploader->uploadData(request(QStringLiteral("a\"b\r\nContent-Type: text/html\\x.jpg")),
                         into(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.ended, 30000);
    QVERIFY(!outcome.error);
    // The status line shows the name on one line.
    QCOMPARE(outcome.statuses.first(),
             QStringLiteral("Uploading \"a\"b Content-Type: text/html\\x.jpg\"..."));
    const QJsonObject fields = lastUpload().value("fields").toObject();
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
    // The sizes the service lists for a landscape photo, as its documentation
    // shows them (the two squares are crops), and for a square one.
    const auto size = [](const char* label, int width, int height, const char* suffix) {
        return QStringLiteral("<size label=\"%1\" width=\"%2\" height=\"%3\" "
                              "source=\"https://live.test/1%4.jpg\" media=\"photo\" />")
            .arg(QLatin1String(label))
            .arg(width)
            .arg(height)
            .arg(QLatin1String(suffix));
    };
    const QByteArray landscape =
        ("<rsp stat=\"ok\"><sizes>" + size("Square", 75, 75, "_s") +
         size("Large Square", 150, 150, "_q") + size("Thumbnail", 100, 75, "_t") +
         size("Small", 240, 180, "_m") + size("Small 320", 320, 240, "_n") +
         size("Medium", 500, 375, "") + size("Medium 640", 640, 480, "_z") +
         size("Large", 1024, 768, "_b") + size("Original", 2400, 1800, "_o") + "</sizes></rsp>")
            .toUtf8();
    const QByteArray square = ("<rsp stat=\"ok\"><sizes>" + size("Square", 75, 75, "_s") +
                               size("Thumbnail", 100, 100, "_t") + size("Small", 240, 240, "_m") +
                               size("Medium", 500, 500, "") + "</sizes></rsp>")
                                  .toUtf8();
    QTest::addColumn<QByteArray>("sizes");
    QTest::addColumn<QVariantMap>("wanted");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("thumburl");
    const auto box = [](int width, int height) {
        return QVariantMap{{"width", width}, {"height", height}};
    };
    QTest::newRow("exact") << landscape
                           << QVariantMap{{"width", 500},
                                          {"height", 375},
                                          {"thumbwidth", 100},
                                          {"thumbheight", 75}}
                           << "https://live.test/1.jpg"
                           << "https://live.test/1_t.jpg";
    // Never one the browser must stretch: 480 × 360 is not linked at 320 × 240.
    QTest::newRow("between sizes, the next larger")
        << landscape << box(480, 360) << "https://live.test/1.jpg" << QString();
    QTest::newRow("just above a size")
        << landscape << box(324, 243) << "https://live.test/1.jpg" << QString();
    QTest::newRow("larger than all, the largest")
        << landscape << box(4000, 3000) << "https://live.test/1_o.jpg" << QString();
    // The cropped squares would be drawn out of shape in a landscape box.
    QTest::newRow("smaller than all, the smallest uncropped")
        << landscape << box(10, 10) << "https://live.test/1_t.jpg" << QString();
    // A box of another shape holds the photo in its own proportions.
    QTest::newRow("a square box around a landscape photo")
        << landscape
        << QVariantMap{{"width", 500}, {"height", 500}, {"thumbwidth", 100}, {"thumbheight", 100}}
        << "https://live.test/1.jpg"
        << "https://live.test/1_t.jpg";
    QTest::newRow("thumbnail smaller than all")
        << landscape
        << QVariantMap{{"width", 500}, {"height", 375}, {"thumbwidth", 40}, {"thumbheight", 30}}
        << "https://live.test/1.jpg"
        << "https://live.test/1_t.jpg";
    QTest::newRow("a square photo takes its squares")
        << square
        << QVariantMap{{"width", 200}, {"height", 200}, {"thumbwidth", 60}, {"thumbheight", 60}}
        << "https://live.test/1_m.jpg"
        << "https://live.test/1_s.jpg";
    QTest::newRow("no wish, the first label")
        << landscape << QVariantMap{} << "https://live.test/1_o.jpg"
        << "https://live.test/1_o.jpg";
    QTest::newRow("no usable box, the first label")
        << landscape << box(0, 0) << "https://live.test/1_o.jpg"
        << "https://live.test/1_o.jpg";
}

void tst_FlickrUp::sizeChoice()
{
    QFETCH(QByteArray, sizes);
    QFETCH(QVariantMap, wanted);
    QFETCH(QString, url);
    QFETCH(QString, thumburl);
    FUFlickrParser reader(sizes);
    QVERIFY(reader.parseList("sizes", "size"));
    const QVariantMap chosen = FUUploadWorker::chooseSizes(reader.flickrResult(), wanted);
    QCOMPARE(chosen.value("url").toString(), url);
    QCOMPARE(chosen.value("thumburl").toString(), thumburl);
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_FlickrUp)
#include "tst_flickrup.moc"
