// Flickr's answers read into values: lists, tickets, error answers (stat,
// HTTP status, oauth_problem), which errors alert, and the console copy with
// the login masked.
#include "FUFlickrParser.h"
#include "PLUMETHostServices.h"

#include <QTest>

namespace {

class ConsoleOnly : public PLUMETHostServices {
public:
    void secret(const QString&, const QString&, QObject*, SecretDone) override {}
    void setSecret(const QString&, const QString&, const QString&, QObject*, SecretDone) override {}
    void removeSecret(const QString&, const QString&, QObject*, SecretDone) override {}
    void addToConsole(const QString& text) override { console += text; }
    QNetworkAccessManager* networkAccess() override { return nullptr; }
    bool isReachable(const QUrl&) const override { return true; }
    void showSettings(const QString&) override {}
    QString console;
};

} // namespace

class tst_FlickrParser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();
    void readsLists_data();
    void readsLists();
    void photoListSaysItsPages();
    void listErrors_data();
    void listErrors();
    void uploadAndTickets();
    void uploadErrorsAlertOnlyWhenAsked();
    void consoleCopyHidesTheLogin();

private:
    QStringList alerts;
};

void tst_FlickrParser::init()
{
    alerts.clear();
    FUFlickrParser::setAlertHook([this](const QString& message) { alerts << message; });
}

void tst_FlickrParser::cleanupTestCase()
{
    FUFlickrParser::setAlertHook({});
}

void tst_FlickrParser::readsLists_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QList<QVariantMap>>("items");
    QTest::newRow("sizes")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n<sizes "
               "canblog=\"1\">\n"
               "<size label=\"Square\" width=\"75\" height=\"75\" "
               "source=\"https://live.test/1_s.jpg\" "
               "url=\"https://www.test/p/1/sizes/sq/\" media=\"photo\" />\n"
               "<size label=\"Thumbnail\" width=\"100\" height=\"75\" "
               "source=\"https://live.test/1_t.jpg\" url=\"u2\" />\n"
               "<size label=\"Small\" width=\"240\" height=\"180\" source=\"s3\" url=\"u3\" />\n"
               "<size label=\"Medium\" width=\"500\" height=\"375\" source=\"s4\" url=\"u4\" />\n"
               "<size label=\"Original\" width=\"2400\" height=\"1800\" source=\"s5\" url=\"u5\" "
               "/>\n"
               "</sizes>\n</rsp>\n")
        << "sizes"
        << "size"
        << QList<QVariantMap>{{{"label", "Square"},
                               {"width", "75"},
                               {"height", "75"},
                               {"source", "https://live.test/1_s.jpg"},
                               {"url", "https://www.test/p/1/sizes/sq/"},
                               {"media", "photo"}},
                              {{"label", "Thumbnail"},
                               {"width", "100"},
                               {"height", "75"},
                               {"source", "https://live.test/1_t.jpg"},
                               {"url", "u2"}},
                              {{"label", "Small"},
                               {"width", "240"},
                               {"height", "180"},
                               {"source", "s3"},
                               {"url", "u3"}},
                              {{"label", "Medium"},
                               {"width", "500"},
                               {"height", "375"},
                               {"source", "s4"},
                               {"url", "u4"}},
                              {{"label", "Original"},
                               {"width", "2400"},
                               {"height", "1800"},
                               {"source", "s5"},
                               {"url", "u5"}}};
    QTest::newRow("sets with children")
        << QByteArray(
               "<rsp stat=\"ok\"><photosets><photoset id=\"5\" photos=\"2\"><title>Beach</title>"
               "<description></description></photoset><photoset id=\"6\" secret=\"\"><title>Dogs "
               "&amp; "
               "cats</title><description>ours</description></photoset></photosets></rsp>")
        << "photosets"
        << "photoset"
        << QList<QVariantMap>{
               {{"id", "5"}, {"photos", "2"}, {"title", "Beach"}, {"description", ""}},
               {{"id", "6"}, {"title", "Dogs & cats"}, {"description", "ours"}}};
    QTest::newRow("entities in attributes")
        << QByteArray("<rsp stat=\"ok\"><groups><group nsid=\"34@N00\" name=\"Salt &amp; Pepper\" "
                      "/></groups></rsp>")
        << "groups"
        << "group" << QList<QVariantMap>{{{"nsid", "34@N00"}, {"name", "Salt & Pepper"}}};
    QTest::newRow("latin-1 answer")
        << QByteArray("<rsp stat=\"ok\"><contacts><contact nsid=\"1\" username=\"Ren\xe9\" "
                      "/></contacts></rsp>")
        << "contacts"
        << "contact" << QList<QVariantMap>{{{"nsid", "1"}, {"username", "René"}}};
    QTest::newRow("empty list") << QByteArray("<rsp stat=\"ok\"><groups></groups></rsp>")
                                << "groups"
                                << "group" << QList<QVariantMap>{};
    // A set's photos come inside the set itself, not in a "photos" element.
    QTest::newRow("a set's photos")
        << QByteArray("<rsp stat=\"ok\"><photoset id=\"4\" primary=\"2483\" owner=\"12@N01\" "
                      "page=\"1\" perpage=\"10\" pages=\"1\" total=\"2\"><photo id=\"2484\" "
                      "secret=\"123456\" server=\"1\" title=\"my photo\" isprimary=\"0\" />"
                      "<photo id=\"2483\" secret=\"123456\" server=\"1\" title=\"flickr rocks\" "
                      "isprimary=\"1\" /></photoset></rsp>")
        << "photoset"
        << "photo"
        << QList<QVariantMap>{{{"id", "2484"},
                               {"secret", "123456"},
                               {"server", "1"},
                               {"title", "my photo"},
                               {"isprimary", "0"}},
                              {{"id", "2483"},
                               {"secret", "123456"},
                               {"server", "1"},
                               {"title", "flickr rocks"},
                               {"isprimary", "1"}}};
}

void tst_FlickrParser::readsLists()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, list);
    QFETCH(QString, element);
    QFETCH(QList<QVariantMap>, items);
    FUFlickrParser parser(answer);
    QVERIFY2(parser.parseList(list, element), qPrintable(parser.errorMessage()));
    QCOMPARE(parser.flickrResult(), items);
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrParser::photoListSaysItsPages()
{
    FUFlickrParser parser("<rsp stat=\"ok\"><photos page=\"3\" pages=\"89\" perpage=\"10\">"
                          "<photo id=\"1\" owner=\"12@N01\" title=\"A &amp; B\" />"
                          "</photos></rsp>");
    QVERIFY(parser.parseList(QStringLiteral("photos"), QStringLiteral("photo")));
    QCOMPARE(parser.listAttributes(),
             (QVariantMap{{"page", "3"}, {"pages", "89"}, {"perpage", "10"}}));
    QCOMPARE(parser.flickrResult().first().value("title").toString(), QStringLiteral("A & B"));
    QVERIFY(!parser.parseList(QStringLiteral("groups"), QStringLiteral("group")));
    QVERIFY(parser.listAttributes().isEmpty());

    // A set pages on its own element, which also names the photos' owner.
    FUFlickrParser set("<rsp stat=\"ok\"><photoset id=\"4\" owner=\"12@N01\" page=\"2\" "
                       "pages=\"5\" perpage=\"10\"><photo id=\"1\" secret=\"a\" server=\"2\" />"
                       "</photoset></rsp>");
    QVERIFY(set.parseList(QStringLiteral("photoset"), QStringLiteral("photo")));
    QCOMPARE(set.listAttributes().value("page").toString(), QStringLiteral("2"));
    QCOMPARE(set.listAttributes().value("pages").toString(), QStringLiteral("5"));
    QCOMPARE(set.listAttributes().value("owner").toString(), QStringLiteral("12@N01"));
    QVERIFY(!set.parseList(QStringLiteral("photos"), QStringLiteral("photo")));
}

void tst_FlickrParser::listErrors_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("canMoveOn");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("loginRejected");
    QTest::newRow("not found, in capitals")
        << QByteArray("<rsp stat=\"fail\"><err code=\"1\" msg=\"Photoset NOT FOUND\" /></rsp>")
        << 200 << true << QString() << false;
    QTest::newRow("empty message")
        << QByteArray("<rsp stat=\"fail\"><err code=\"1\" msg=\"\" /></rsp>") << 200 << true
        << QString() << false;
    QTest::newRow("service error")
        << QByteArray("<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\" /></rsp>")
        << 200 << false << "Invalid auth token" << true;
    QTest::newRow("fail without err") << QByteArray("<rsp stat=\"fail\"></rsp>") << 200 << false
                                      << "Flickr did not say that the call succeeded." << false;
    QTest::newRow("no stat") << QByteArray("<rsp><groups><group nsid=\"1\"/></groups></rsp>") << 200
                             << false << "Flickr did not say that the call succeeded." << false;
    QTest::newRow("html 502") << QByteArray("<html><body>Bad Gateway</body></html>") << 502 << false
                              << "Flickr answered with HTTP status 502." << false;
    QTest::newRow("oauth problem")
        << QByteArray("oauth_problem=token_rejected&debug_sbs=GET&x") << 401 << false
        << "Flickr answered with HTTP status 401 (token_rejected)." << true;
    QTest::newRow("not xml") << QByteArray("hello") << 200 << false
                             << "Flickr's answer could not be read." << false;
    QTest::newRow("no list") << QByteArray("<rsp stat=\"ok\"><photos/></rsp>") << 200 << false
                             << QString() << false;
    QTest::newRow("cut short") << QByteArray("<rsp stat=\"ok\"><groups><group nsid=\"1\">") << 200
                               << false << QString() << false;
}

void tst_FlickrParser::listErrors()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(bool, canMoveOn);
    QFETCH(QString, alert);
    QFETCH(bool, loginRejected);
    FUFlickrParser parser(answer, nullptr, status);
    QVERIFY(!parser.parseList(QStringLiteral("groups"), QStringLiteral("group")));
    QVERIFY(parser.flickrResult().isEmpty());
    QCOMPARE(parser.canMoveOn(), canMoveOn);
    QCOMPARE(alerts, alert.isEmpty() ? QStringList() : QStringList{alert});
    QCOMPARE(parser.loginRejected(), loginRejected);
    if (!canMoveOn)
        QVERIFY(!parser.errorMessage().isEmpty());
}

void tst_FlickrParser::uploadAndTickets()
{
    FUFlickrParser upload("<rsp stat=\"ok\">\n<ticketid>1234-5678</ticketid>\n</rsp>");
    QCOMPARE(upload.parseUploadResponse(), std::optional<QString>(QStringLiteral("1234-5678")));
    FUFlickrParser noTicket("<rsp stat=\"ok\"><photoid>1</photoid></rsp>");
    QCOMPARE(noTicket.parseUploadResponse(), std::nullopt);

    FUFlickrParser tickets("<rsp stat=\"ok\"><uploader><ticket id=\"128\" complete=\"1\" "
                           "photoid=\"2995\" /><ticket id=\"129\" complete=\"0\" />"
                           "<ticket id=\"130\" complete=\"2\" invalid=\"1\" /></uploader></rsp>");
    const auto read = tickets.parseTicketResponse();
    QVERIFY(read);
    QCOMPARE(read->size(), 3);
    QCOMPARE(read->at(0).value("photoid"), QVariant("2995"));
    QCOMPARE(read->at(2).value("invalid"), QVariant("1"));
    FUFlickrParser none("<rsp stat=\"ok\"><uploader></uploader></rsp>");
    QCOMPARE(none.parseTicketResponse(), std::nullopt);
    QVERIFY(alerts.isEmpty());
}

void tst_FlickrParser::uploadErrorsAlertOnlyWhenAsked()
{
    const QByteArray refused(
        "<rsp stat=\"fail\"><err code=\"5\" msg=\"Filetype was not recognised\" /></rsp>");
    FUFlickrParser panel(refused);
    QCOMPARE(panel.parseUploadResponse(), std::nullopt);
    QCOMPARE(alerts, QStringList{QStringLiteral("Filetype was not recognised")});

    alerts.clear();
    FUFlickrParser queued(refused);
    queued.setShowsAlerts(false);
    QCOMPARE(queued.parseUploadResponse(), std::nullopt);
    QVERIFY(alerts.isEmpty());
    QCOMPARE(queued.errorMessage(), QStringLiteral("Filetype was not recognised"));
    QCOMPARE(queued.errorCode(), QStringLiteral("5"));
}

void tst_FlickrParser::consoleCopyHidesTheLogin()
{
    ConsoleOnly services;
    FUFlickrParser access("oauth_token=72157-abc&oauth_token_secret=f00ba4&user_nsid=1%40N01"
                          "&username=photofan",
                          &services);
    QVERIFY(services.console.contains("user_nsid=1%40N01"));
    QVERIFY(services.console.contains("username=photofan"));
    QVERIFY(!services.console.contains("72157-abc"));
    QVERIFY(!services.console.contains("f00ba4"));
    QVERIFY(services.console.endsWith("\n\n"));
    QCOMPARE(FUFlickrParser::masked(QStringLiteral(
                 "Authorization: OAuth oauth_signature=\"abc%3D\", oauth_token=\"t1\"")),
             QStringLiteral(
                 "Authorization: OAuth oauth_signature=\"********\", oauth_token=\"********\""));
}

QTEST_MAIN(tst_FlickrParser)
#include "tst_flickrparser.moc"
