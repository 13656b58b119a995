// The Flickr photo browser against the fake service: which call each stream
// makes signed in and out, the hint and the settings when there is nothing to
// ask for, paging to the last page, a second download while one runs; the
// pictures four at a time with the visible ones first, cut off when the
// stream changes, refused when too large or not JPEGs; photos whose ids are
// not of their form; Insert in each size with its fallbacks, escaped, and
// Cancel while it loads; the sheet closed mid-load; the settings page in its
// three states. Screenshots in a light and a dark palette.
#include "BrowserCatcher.h"
#include "DarkPalette.h"
#include "FUFlickrParser.h"
#include "FUFlickrToken.h"
#include "FakeFlickr.h"
#include "FlickrDownObject.h"
#include "FlickrDownSettings.h"
#include "FlickrDownView.h"
#include "FlickrTestDoubles.h"
#include "KeyChain.h"
#include "MUPhotoView.h"
#include "PLUMETAddonHost.h"
#include "PLUMETPreferences.h"
#include "PluginHostServices.h"
#include "ScreenshotSaver.h"
#include "TestSecretService.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <optional>

namespace {

// The draft's side: what the add-on handed back.
struct DraftStandIn : PLUMETAddonHost {
    void addonFinished(const QString& html) override { results << html; }
    QStringList results;
};

const QString nsid = QStringLiteral("12037949754@N01");
const QString secret = QStringLiteral("a1b2c3");

QByteArray jpeg(int width, int height, const QColor& color = QColor(0x3b, 0x7d, 0xa8))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(0, height / 2, width, height / 2), color.darker(140));
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return buffer.data();
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A photo of a list; without an owner, as a set's photos come.
QString photoElement(const QString& id, const QString& title, const QString& owner = nsid,
                     const QString& photoSecret = secret, const QString& server = "65535",
                     const QString& farm = "66")
{
    const QString ownerAttribute =
        owner.isEmpty() ? QString() : QStringLiteral(" owner=\"%1\"").arg(owner.toHtmlEscaped());
    return QStringLiteral("<photo id=\"%1\"%2 secret=\"%3\" server=\"%4\" farm=\"%5\" "
                          "title=\"%6\" ispublic=\"1\" />")
        .arg(id, ownerAttribute, photoSecret.toHtmlEscaped(), server.toHtmlEscaped(),
             farm.toHtmlEscaped(), title.toHtmlEscaped());
}

QByteArray photoItems(int count, int firstId = 1000, const QString& owner = nsid)
{
    QString photos;
    for (int i = 0; i < count; ++i)
        photos +=
            photoElement(QString::number(firstId + i), QStringLiteral("Photo %1").arg(i), owner);
    return photos.toUtf8();
}

// A page of photos as the list's method answers it.
FakeFlickr::Answer photoList(int count, int page = 1, int pages = 3, int firstId = 1000)
{
    return FakeFlickr::list(photoItems(count, firstId), page, pages);
}

// What the sheet looks like once its layout has followed the last change.
void screenshot(QWidget* view, const QString& name)
{
    QCoreApplication::sendPostedEvents();
    plumet::test::saveScreenshot(view, name);
}

QString pictureName(int id, const QString& suffix = QStringLiteral("_m"))
{
    return QStringLiteral("%1_%2%3.jpg").arg(id).arg(secret, suffix);
}

// One draft's photo browser, shown as the host shows it.
struct Panel {
    plumet::test::RecordingServices services{PluginHostServices::sharedInstance()};
    FUFlickrToken token;
    FlickrDownObject object;
    DraftStandIn draft;

    explicit Panel(PLUMETPreferences* preferences)
        : token(&services, preferences), object(token, &services, preferences)
    {
        object.view()->resize(560, 460);
        object.view()->show();
    }
    FlickrDownView* view() const { return object.panel(); }
    MUPhotoView* grid() const { return object.panel()->photoView(); }
    QString status() const { return object.panel()->pageBox()->text(); }
    bool open()
    {
        object.addonRequested(&draft, QString(), QString());
        return QTest::qWaitFor([this] { return object.selectedSegment() >= 0; }, 20000);
    }
    bool loaded(int first)
    {
        const QString said = QStringLiteral("Photos %1 to %2").arg(first).arg(first + 9);
        return QTest::qWaitFor([&] { return status() == said; }, 20000);
    }
};

} // namespace

class tst_FlickrDown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void streams_data();
    void streams();
    void loginMadeInTheUploaderIsUsedAtOnce();
    void pagingStopsAtTheLastPage();
    void secondDownloadWhileOneRuns();
    void picturesFourAtATimeVisibleFirst();
    void streamSwitchCutsPicturesOff();
    void picturesRefusedKeepThePlaceholder();
    void photosWithIdsOutOfFormAreSkipped();
    void insert_data();
    void insert();
    void cancelWhileTheInsertLoads();
    void sheetClosedMidLoadFetchesNothingMore();
    void segmentsKeepTheirPhotosAndPages();
    void settingsPageInItsThreeStates_data();
    void settingsPageInItsThreeStates();
    void buildWithoutAKeySaysSo();
    void panelScreenshots_data();
    void panelScreenshots();

private:
    void signIn();
    QList<QJsonObject> logSince(const QString& method = QString()) const;
    QList<QJsonObject> pictureEvents(const QString& event) const;

    plumet::test::TestKeyring keyring;
    FakeFlickr fake;
    plumet::test::MapPreferences preferences;
    QStringList alerts;
    qsizetype logStart = 0;
    plumet::test::PageBrowser browser;
};

void tst_FlickrDown::initTestCase()
{
    QString error;
    QVERIFY2(keyring.start(&error), qPrintable(error));
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.trustForProcess();
    FUFlickrParser::setAlertHook([this](const QString& message) { alerts << message; });
}

void tst_FlickrDown::cleanupTestCase()
{
    FUFlickrParser::setAlertHook({});
}

void tst_FlickrDown::init()
{
    alerts.clear();
    preferences.values = {
        {"rv_flickr_service", fake.serviceSetting({"rest", "request_token", "authorize",
                                                   "access_token", "photos", "images"})},
        {"fuflickr_contacts", QVariantMap{{"Zoe", "555@N02"}, {"ann", "444@N01"}}},
        {"fuflickr_sets", QVariantMap{{"Beach days", "721"}}},
        {"fuflickr_groups", QVariantMap{{"Dogs", "34@N00"}}}};
    QVERIFY(fake.resetScript());
    QVERIFY(fake.script("flickr.photos.search", {photoList(10)}));
    // A set's photos name no owner: the set does.
    QVERIFY(fake.script("flickr.photosets.getPhotos",
                        {FakeFlickr::list(photoItems(10, 1000, QString()), 1, 3)}));
    QVERIFY(fake.script("flickr.groups.pools.getPhotos", {photoList(10)}));
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180))}));
    logStart = fake.log().size();
}

void tst_FlickrDown::signIn()
{
    QVERIFY(KeyChain::sharedInstance().setGenericPassword(
        QStringLiteral("access-secret"), PluginHostServices::keyringService("flickr"), nsid));
    preferences.values.insert("flickr_auth_key", FakeFlickr::grantedLogin());
}

QList<QJsonObject> tst_FlickrDown::logSince(const QString& method) const
{
    QList<QJsonObject> entries;
    const QJsonArray log = fake.log();
    for (qsizetype i = logStart; i < log.size(); ++i) {
        const QJsonObject entry = log[i].toObject();
        if (entry.contains("method") && (method.isNull() || entry.value("method") == method))
            entries << entry;
    }
    return entries;
}

QList<QJsonObject> tst_FlickrDown::pictureEvents(const QString& event) const
{
    QList<QJsonObject> entries;
    const QJsonArray log = fake.log();
    for (qsizetype i = logStart; i < log.size(); ++i)
        if (log[i].toObject().value("event") == event)
            entries << log[i].toObject();
    return entries;
}

void tst_FlickrDown::streams_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("segment");
    QTest::addColumn<bool>("caches");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<bool>("hint");
    const QVariantMap page1{{"per_page", "10"}, {"page", "1"}};
    auto with = [&](const QString& key, const QString& value) {
        QVariantMap map = page1;
        map.insert(key, value);
        return map;
    };
    QTest::newRow("own photos") << true << 0 << true << QString() << "flickr.photos.search"
                                << with("user_id", nsid) << false;
    QTest::newRow("a contact, the first name in order")
        << true << 1 << true << QString() << "flickr.photos.search" << with("user_id", "444@N01")
        << false;
    QTest::newRow("a set") << true << 2 << true << QString() << "flickr.photosets.getPhotos"
                           << with("photoset_id", "721") << false;
    QTest::newRow("a group") << true << 3 << true << QString() << "flickr.groups.pools.getPhotos"
                             << with("group_id", "34@N00") << false;
    QTest::newRow("tags signed in")
        << true << 4 << true << QStringLiteral(" new york, café+1 ,") << "flickr.photos.search"
        << with("tags", QStringLiteral("new york,café+1")) << false;
    QTest::newRow("a set without its cache")
        << true << 2 << false << QString() << QString() << QVariantMap() << false;
    QTest::newRow("no tags signed in")
        << true << 4 << true << QString() << QString() << QVariantMap() << false;
    QTest::newRow("tags signed out")
        << false << 4 << true << QStringLiteral("dogs") << "flickr.photos.search"
        << with("tags", QStringLiteral("dogs")) << false;
    QTest::newRow("no tags signed out")
        << false << 4 << true << QString() << QString() << QVariantMap() << true;
}

void tst_FlickrDown::streams()
{
    QFETCH(bool, signedIn);
    QFETCH(int, segment);
    QFETCH(bool, caches);
    QFETCH(QString, tags);
    QFETCH(QString, method);
    QFETCH(QVariantMap, parameters);
    QFETCH(bool, hint);
    if (signedIn)
        signIn();
    if (!caches)
        preferences.values.remove("fuflickr_sets");
    preferences.values.insert("fuflickr_curtype", segment);
    Panel panel(&preferences);
    QVERIFY(panel.open());
    // Signed out only the tag search can be had.
    QCOMPARE(panel.object.selectedSegment(), signedIn ? segment : 4);
    QVERIFY(panel.view()->segmentButton(panel.object.selectedSegment())->isChecked());
    QCOMPARE(panel.view()->fetchButton()->isVisibleTo(panel.view()), segment != 0);
    QVERIFY(!panel.view()->insertButton()->isEnabled());
    if (segment != 0) {
        panel.view()->tagBox()->setText(tags);
        QTest::mouseClick(panel.view()->fetchButton(), Qt::LeftButton);
    }
    if (method.isEmpty()) {
        // Nothing to ask for: no call starts.
        QVERIFY(panel.object.downloader()->available());
        QCOMPARE(panel.status(),
                 hint ? QStringLiteral("Please authorize via Add-ons ▸ Add-on Settings… in the "
                                       "menu bar")
                      : QString());
        QCOMPARE(panel.services.settingsShown, hint ? QStringList{"Flickr Helper"} : QStringList());
        QVERIFY(panel.view()->fetchButton()->isEnabled());
        return;
    }
    QCOMPARE(panel.status(), QStringLiteral("Downloading photos..."));
    QVERIFY(!panel.view()->fetchButton()->isEnabled());
    QVERIFY(panel.view()->busyIndicator()->isVisible());
    QVERIFY(panel.loaded(1));
    QVERIFY(!panel.view()->busyIndicator()->isVisible());
    QVERIFY(panel.view()->fetchButton()->isEnabled());
    const QList<QJsonObject> calls = logSince(method);
    QCOMPARE(calls.size(), 1);
    const QVariantMap sent = calls.first().value("params").toObject().toVariantMap();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        QCOMPARE(sent.value(it.key()).toString(), it.value().toString());
    QCOMPARE(calls.first().value("problem").toString(), QString()); // the signature held
    QCOMPARE(calls.first().value("token").toString(),
             signedIn ? QStringLiteral("72157-access") : QString());
    QCOMPARE(panel.grid()->photoCount(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.grid()->photoAtIndex(9).isNull(), 20000);
    QCOMPARE(panel.services.settingsShown, QStringList());
    QVERIFY(alerts.isEmpty());
    if (segment == 4) // the tags searched for join the history
        QVERIFY(panel.object.tagsHistory().contains(QStringLiteral("new york")) || !signedIn);
}

void tst_FlickrDown::loginMadeInTheUploaderIsUsedAtOnce()
{
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QCOMPARE(panel.object.selectedSegment(), int(FlickrDownView::Tags));
    // The uploader's settings sign in meanwhile, storing the login.
    signIn();
    QTest::mouseClick(panel.view()->segmentButton(FlickrDownView::OwnPhotos), Qt::LeftButton);
    QVERIFY(panel.loaded(1));
    const QList<QJsonObject> calls = logSince("flickr.photos.search");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().value("token").toString(), QStringLiteral("72157-access"));
    QCOMPARE(calls.first().value("params").toObject().value("user_id").toString(), nsid);
    QCOMPARE(panel.services.settingsShown, QStringList());
}

void tst_FlickrDown::pagingStopsAtTheLastPage()
{
    signIn();
    QVERIFY(fake.script("flickr.photos.search",
                        {photoList(10, 1, 3), photoList(10, 2, 3, 2000), photoList(10, 3, 3, 3000),
                         photoList(10, 2, 3, 2000)}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QVERIFY(panel.loaded(1));
    QVERIFY(!panel.view()->previousButton()->isEnabled());
    QVERIFY(panel.view()->nextButton()->isEnabled());
    // Previous on the first page sends nothing.
    panel.object.previous();
    QVERIFY(panel.object.downloader()->available());
    QTest::mouseClick(panel.view()->nextButton(), Qt::LeftButton);
    QVERIFY(panel.loaded(11));
    QTest::mouseClick(panel.view()->nextButton(), Qt::LeftButton);
    QVERIFY(panel.loaded(21));
    QCOMPARE(panel.object.page(0), 3);
    // The answer says there is no page after this one.
    QVERIFY(!panel.view()->nextButton()->isEnabled());
    panel.object.next();
    QVERIFY(panel.object.downloader()->available());
    QTest::mouseClick(panel.view()->previousButton(), Qt::LeftButton);
    QVERIFY(panel.loaded(11));
    QStringList pages;
    for (const QJsonObject& call : logSince("flickr.photos.search"))
        pages << call.value("params").toObject().value("page").toString();
    QCOMPARE(pages, (QStringList{"1", "2", "3", "2"}));
}

void tst_FlickrDown::secondDownloadWhileOneRuns()
{
    signIn();
    QVERIFY(fake.script("flickr.photosets.getPhotos",
                        {FakeFlickr::list(photoItems(10, 1000, QString()), 1, 3, 1.5)}));
    preferences.values.insert("fuflickr_curtype", 2);
    Panel panel(&preferences);
    QVERIFY(panel.open());
    panel.object.fetch();
    QCOMPARE(panel.status(), QStringLiteral("Downloading photos..."));
    panel.object.fetch();
    QCOMPARE(panel.status(), QStringLiteral("A download is already in progress."));
    QVERIFY(panel.loaded(1));
    QCOMPARE(logSince("flickr.photosets.getPhotos").size(), 1);
}

void tst_FlickrDown::picturesFourAtATimeVisibleFirst()
{
    signIn();
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180), 1.5)}));
    Panel panel(&preferences);
    // Room for one row of three.
    panel.view()->resize(560, 330);
    QVERIFY(panel.open());
    QTRY_COMPARE_WITH_TIMEOUT(pictureEvents("start").size(), 4, 20000);
    const auto [first, last] = panel.grid()->visibleRange();
    QCOMPARE(first, 0);
    QVERIFY(last < 9);
    // Scrolled to the end while the first four load: the end comes next.
    panel.grid()->verticalScrollBar()->setValue(panel.grid()->verticalScrollBar()->maximum());
    const auto [bottomFirst, bottomLast] = panel.grid()->visibleRange();
    QVERIFY(bottomFirst > 3);
    QVERIFY(panel.loaded(1));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.grid()->photoAtIndex(5).isNull(), 20000);

    const QList<QJsonObject> starts = pictureEvents("start");
    const QList<QJsonObject> ends = pictureEvents("end");
    QCOMPARE(starts.size(), 10);
    QCOMPARE(ends.size(), 10);
    // At most four at once, and four did run together.
    int most = 0;
    for (const QJsonObject& start : starts) {
        const double at = start.value("at").toDouble();
        int running = 0;
        for (const QJsonObject& other : starts) {
            const QString name = other.value("image").toString();
            double ended = 1e18;
            for (const QJsonObject& end : ends)
                if (end.value("image") == name)
                    ended = end.value("at").toDouble();
            running += other.value("at").toDouble() <= at && ended > at;
        }
        most = std::max(most, running);
    }
    QCOMPARE(most, 4);
    // The photos shown at the bottom were asked for before those above them.
    const auto indexOf = [](const QJsonObject& event) {
        return event.value("image").toString().section(QLatin1Char('_'), 0, 0).toInt() - 1000;
    };
    const int fifth = indexOf(starts[4]);
    QVERIFY2(fifth >= bottomFirst && fifth <= bottomLast,
             qPrintable(QStringLiteral("the fifth picture was %1").arg(fifth)));
    for (int i = 0; i < 4; ++i)
        QVERIFY(indexOf(starts[i]) <= last);
}

void tst_FlickrDown::streamSwitchCutsPicturesOff()
{
    signIn();
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180), 8)}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QTRY_COMPARE_WITH_TIMEOUT(pictureEvents("start").size(), 4, 20000);
    const double switched = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    QTest::mouseClick(panel.view()->segmentButton(FlickrDownView::Tags), Qt::LeftButton);
    QCOMPARE(panel.object.downloader()->picturesUnderWay(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(pictureEvents("end").size(), 4, 20000);
    for (const QJsonObject& end : pictureEvents("end")) {
        QVERIFY(end.value("closed").toBool());
        const double after = end.value("at").toDouble() - switched;
        QVERIFY2(after < 1.0, qPrintable(QStringLiteral("closed %1 s after").arg(after)));
    }
    QCOMPARE(pictureEvents("start").size(), 4);
    // The stream left keeps its photos; going back loads what is missing.
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180))}));
    QTest::mouseClick(panel.view()->segmentButton(FlickrDownView::OwnPhotos), Qt::LeftButton);
    QCOMPARE(panel.grid()->photoCount(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.grid()->photoAtIndex(9).isNull(), 20000);
    QCOMPARE(logSince("flickr.photos.search").size(), 1);
}

void tst_FlickrDown::picturesRefusedKeepThePlaceholder()
{
    signIn();
    QVERIFY(fake.script("image:" + pictureName(1001),
                        {FakeFlickr::picture(QByteArray(6 * 1024 * 1024, 'j'))}));
    QVERIFY(fake.script("image:" + pictureName(1002), {FakeFlickr::picture(png(240, 180))}));
    QVERIFY(fake.script("image:" + pictureName(1003),
                        {FakeFlickr::picture("<html>Not here</html>", 0, "text/html")}));
    QVERIFY(fake.script("image:" + pictureName(1004), {{"gone", 404, "text/plain"}}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QVERIFY(panel.loaded(1));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(panel.grid()->photoAtIndex(i).isNull(), i >= 1 && i <= 4);
    // The pictures come at most as large as the grid draws them.
    const QImage shown = panel.grid()->photoAtIndex(0);
    QVERIFY(std::max(shown.width(), shown.height()) <=
            panel.grid()->photoSize() * panel.grid()->devicePixelRatioF());
}

void tst_FlickrDown::photosWithIdsOutOfFormAreSkipped()
{
    signIn();
    const QString list =
        photoElement("2995", "Good <b>one</b>") +
        photoElement("2996", "Owner", "x\" onmouseover=\"alert(1)") + photoElement("12a", "Id") +
        photoElement("2997", "Secret", nsid, "zz\"><script>") +
        photoElement("2998", "Server", nsid, secret, "1/../../evil") +
        // The farm is in no address any more: whatever it says goes nowhere.
        photoElement("2999", "Farm", nsid, secret, "65535", "evil.example/x?") +
        QStringLiteral("<photo id=\"3000\" secret=\"a1\" server=\"1\" farm=\"1\" title=\"No "
                       "owner: the user's\" />");
    QVERIFY(fake.script("flickr.photos.search", {FakeFlickr::list(list.toUtf8())}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QVERIFY(panel.loaded(1));
    QCOMPARE(panel.grid()->photoCount(), 3);
    QCOMPARE(panel.grid()->titleAtIndex(0), QStringLiteral("Good <b>one</b>"));
    QCOMPARE(panel.grid()->titleAtIndex(1), QStringLiteral("Farm"));
    QCOMPARE(panel.grid()->titleAtIndex(2), QStringLiteral("No owner: the user's"));
    QTRY_COMPARE_WITH_TIMEOUT(pictureEvents("end").size(), 3, 20000);
    for (const QJsonObject& start : pictureEvents("start"))
        QVERIFY(start.value("path").toString().startsWith("/static/65535/") ||
                start.value("path").toString() == "/static/1/3000_a1_m.jpg");
    QVERIFY(!panel.view()->nextButton()->isEnabled());
}

void tst_FlickrDown::insert_data()
{
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("picture"); // empty: it cannot be had
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QSize>("written");
    QTest::newRow("thumbnail") << QVariant(0) << "_t" << jpeg(100, 67) << QSize(240, 160)
                               << QSize(100, 67);
    QTest::newRow("small, the size left unset")
        << QVariant() << "_m" << jpeg(240, 180) << QSize(240, 180) << QSize(240, 180);
    QTest::newRow("medium") << QVariant(2) << "" << jpeg(500, 333) << QSize(240, 160)
                            << QSize(500, 333);
    QTest::newRow("thumbnail falls back, landscape")
        << QVariant(0) << "_t" << QByteArray() << QSize(240, 160) << QSize(100, 75);
    QTest::newRow("thumbnail falls back, portrait")
        << QVariant(0) << "_t" << QByteArray() << QSize(160, 240) << QSize(75, 100);
    QTest::newRow("medium falls back, landscape")
        << QVariant(2) << "" << QByteArray() << QSize(240, 160) << QSize(500, 375);
    QTest::newRow("medium falls back, portrait")
        << QVariant(2) << "" << QByteArray() << QSize(180, 240) << QSize(375, 500);
}

void tst_FlickrDown::insert()
{
    QFETCH(QVariant, size);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, picture);
    QFETCH(QSize, thumbnail);
    QFETCH(QSize, written);
    signIn();
    if (size.isValid())
        preferences.values.insert("flickrdown_size", size);
    const QString title = QStringLiteral("Fish & \"Chips\" <at> the pier");
    QVERIFY(
        fake.script("flickr.photos.search",
                    {FakeFlickr::list(
                        (photoElement("2995", title) + photoElement("2996", "Other")).toUtf8())}));
    const QString name = QStringLiteral("2995_%1%2.jpg").arg(secret, suffix);
    if (suffix != QLatin1String("_m"))
        QVERIFY(fake.script("image:2995_a1b2c3_m.jpg",
                            {FakeFlickr::picture(jpeg(thumbnail.width(), thumbnail.height()))}));
    QVERIFY(fake.script("image:" + name,
                        {picture.isEmpty() ? FakeFlickr::Answer{"gone", 404, "text/plain"}
                                           : FakeFlickr::picture(picture)}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QVERIFY(panel.loaded(1));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.grid()->photoAtIndex(0).isNull(), 20000);
    QTest::mouseClick(panel.grid()->viewport(), Qt::LeftButton, {},
                      panel.grid()->photoRectAtIndex(0).center().toPoint());
    QVERIFY(panel.view()->insertButton()->isEnabled());
    QTest::mouseClick(panel.view()->insertButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panel.draft.results.size(), 1, 20000);
    const QString expected =
        QStringLiteral("<a href=\"%1\"><img src=\"%2\" height=\"%3\" width=\"%4\" "
                       "alt=\"Fish &amp; &quot;Chips&quot; &lt;at&gt; the pier\"/></a>")
            .arg(fake.url("/photos/12037949754@N01/2995/").toString(),
                 fake.url("/static/65535/" + name).toString())
            .arg(written.height())
            .arg(written.width());
    QCOMPARE(panel.draft.results.first(), expected);
    QVERIFY(!panel.object.isInserting());
}

void tst_FlickrDown::cancelWhileTheInsertLoads()
{
    signIn();
    QVERIFY(
        fake.script("image:" + pictureName(1003, ""), {FakeFlickr::picture(jpeg(500, 375), 8)}));
    preferences.values.insert("flickrdown_size", 2);
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QVERIFY(panel.loaded(1));
    panel.grid()->setSelectedPhotoIndex(3);
    QTest::mouseClick(panel.view()->insertButton(), Qt::LeftButton);
    QVERIFY(panel.object.isInserting());
    QVERIFY(!panel.view()->insertButton()->isEnabled());
    QVERIFY(panel.view()->busyIndicator()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject& start : pictureEvents("start"))
                if (start.value("image") == pictureName(1003, ""))
                    return true;
            return false;
        }(),
        20000);
    // Cancel stays live: it ends the sheet with nothing for the draft.
    QVERIFY(panel.view()->cancelButton()->isEnabled());
    QTest::mouseClick(panel.view()->cancelButton(), Qt::LeftButton);
    QCOMPARE(panel.draft.results, QStringList{QString()});
    QVERIFY(panel.draft.results.first().isNull());
    QVERIFY(!panel.object.isInserting());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject& end : pictureEvents("end"))
                if (end.value("image") == pictureName(1003, ""))
                    return end.value("closed").toBool();
            return false;
        }(),
        20000);
}

void tst_FlickrDown::sheetClosedMidLoadFetchesNothingMore()
{
    signIn();
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180), 8)}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QTRY_COMPARE_WITH_TIMEOUT(pictureEvents("start").size(), 4, 20000);
    panel.object.sheetClosed(&panel.draft);
    QCOMPARE(panel.object.downloader()->picturesUnderWay(), 0);
    QVERIFY(panel.object.downloader()->available());
    // Scrolling the grid left behind asks for nothing.
    panel.grid()->verticalScrollBar()->setValue(panel.grid()->verticalScrollBar()->maximum());
    QCOMPARE(panel.object.downloader()->picturesUnderWay(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(pictureEvents("end").size(), 4, 20000);
    QCOMPARE(pictureEvents("start").size(), 4);
    panel.object.finishAddon();
    QVERIFY(panel.draft.results.isEmpty());
    panel.object.willDispose(&panel.draft);
    QVERIFY(preferences.values.contains("flickrdownw"));
}

void tst_FlickrDown::segmentsKeepTheirPhotosAndPages()
{
    signIn();
    QVERIFY(fake.script("flickr.photos.search", {photoList(10, 1, 3), photoList(10, 2, 3, 2000)}));
    QVERIFY(fake.script("flickr.groups.pools.getPhotos", {photoList(7, 1, 1, 5000)}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    QVERIFY(panel.loaded(1));
    panel.object.next();
    QVERIFY(panel.loaded(11));
    panel.grid()->setSelectedPhotoIndex(2);
    QTest::mouseClick(panel.view()->segmentButton(FlickrDownView::Group), Qt::LeftButton);
    QCOMPARE(preferences.values.value("fuflickr_curtype").toInt(), 3);
    QCOMPARE(panel.grid()->photoCount(), 0);
    QVERIFY(panel.view()->choosers()->currentIndex() == FlickrDownView::Group);
    QCOMPARE(panel.view()->groupBox()->currentText(), QStringLiteral("Dogs"));
    panel.object.fetch();
    QVERIFY(panel.loaded(1));
    QCOMPARE(panel.grid()->photoCount(), 7);
    // Back on the own photos: page 2 as it was, with no call.
    QTest::mouseClick(panel.view()->segmentButton(FlickrDownView::OwnPhotos), Qt::LeftButton);
    QCOMPARE(panel.status(), QStringLiteral("Photos 11 to 20"));
    QCOMPARE(panel.grid()->titleAtIndex(0), QStringLiteral("Photo 0"));
    QCOMPARE(panel.object.page(0), 2);
    QCOMPARE(logSince("flickr.photos.search").size(), 2);
    // Contacts in the menu as names, sorted without regard to case.
    QCOMPARE(panel.view()->contactBox()->itemText(0), QStringLiteral("ann"));
    QCOMPARE(panel.view()->contactBox()->itemText(1), QStringLiteral("Zoe"));
}

void tst_FlickrDown::settingsPageInItsThreeStates_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_FlickrDown::settingsPageInItsThreeStates()
{
    QFETCH(bool, dark);
    std::optional<plumet::test::DarkPaletteScope> palette;
    if (dark)
        palette.emplace();
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    plumet::test::BrowserCatcher catcher;
    plumet::test::RecordingServices services(PluginHostServices::sharedInstance());
    FUFlickrToken token(&services, &preferences);
    FlickrDownSettings settings(token, &preferences);
    QWidget* view = settings.view();
    view->resize(520, 220);
    view->show();
    const QString ellipsis(QChar(0x2026));
    QCOMPARE(settings.authButton()->text(), "Authorize" + ellipsis);
    QCOMPARE(settings.authText()->text(), QStringLiteral("Not logged in."));
    QCOMPARE(settings.authDesc()->text(),
             "If you want to view photos from your contacts or groups, then you will need to "
             "provide this add-on with proper authorization. Authorizing is a simple process "
             "that takes place via the web browser. Click on \"Authorize" +
                 ellipsis +
                 "\" to launch the browser with the designated Flickr login page.  Once you "
                 "have logged in and granted authorization to this add-on, return to this "
                 "configuration panel.");
    QVERIFY(!settings.codeField()->isVisible());
    // The size photos go in: small until another is chosen.
    QCOMPARE(settings.sizeMenu()->currentIndex(), 1);
    settings.sizeMenu()->setCurrentIndex(2);
    emit settings.sizeMenu()->activated(2);
    QCOMPARE(preferences.values.value("flickrdown_size").toInt(), 2);
    PLUMET_VERIFY_READABLE(view);
    plumet::test::saveScreenshot(view, "flickr-helper-settings-signed-out" + suffix);

    QTest::mouseClick(settings.authButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(token.state(), FUFlickrToken::State::AwaitingGrant, 20000);
    QCOMPARE(catcher.opened().size(), 1);
    QCOMPARE(settings.authButton()->text(), QStringLiteral("Finish"));
    QCOMPARE(settings.authDesc()->text(),
             QStringLiteral("Please click on \"Finish\" to complete the authorization process."));
    QVERIFY(settings.cancelButton()->isVisible());
    // Finish with no code while the browser's grant is awaited asks for the code.
    QTest::mouseClick(settings.authButton(), Qt::LeftButton);
    QCOMPARE(settings.authDesc()->text(),
             QStringLiteral("Type the code Flickr's page shows, then click on \"Finish\"."));
    PLUMET_VERIFY_READABLE(view);
    plumet::test::saveScreenshot(view, "flickr-helper-settings-finish" + suffix);

    // The browser grants: the login comes back by itself.
    QUrl callback;
    browser.fetch(catcher.opened().first(), &callback);
    browser.fetch(callback);
    QTRY_VERIFY_WITH_TIMEOUT(token.isSignedIn(), 20000);
    QCOMPARE(settings.authButton()->text(), QStringLiteral("Log out"));
    QCOMPARE(settings.authText()->text(), QStringLiteral("Logged in as \"photofan\""));
    QCOMPARE(settings.authDesc()->text(), QString());
    PLUMET_VERIFY_READABLE(view);
    plumet::test::saveScreenshot(view, "flickr-helper-settings-signed-in" + suffix);

    // A name is shown as written, never read as markup.
    QCOMPARE(settings.authText()->textFormat(), Qt::PlainText);
    QCOMPARE(settings.authDesc()->textFormat(), Qt::PlainText);
    QTest::mouseClick(settings.authButton(), Qt::LeftButton);
    QTRY_COMPARE(token.state(), FUFlickrToken::State::SignedOut);
    QCOMPARE(settings.authText()->text(), QStringLiteral("Not logged in."));
    QVERIFY(!preferences.values.contains("flickr_auth_key"));
}

void tst_FlickrDown::buildWithoutAKeySaysSo()
{
    // The service as a build without a key of its own has it: the placeholder.
    QVariantMap service = preferences.values.value("rv_flickr_service").toMap();
    service.remove("key");
    service.remove("secret");
    preferences.values.insert("rv_flickr_service", service);
    const QString said =
        QStringLiteral("This build of plumet has no Flickr API key, so it cannot use Flickr.");
    plumet::test::RecordingServices services(PluginHostServices::sharedInstance());
    FUFlickrToken token(&services, &preferences);
    FlickrDownSettings settings(token, &preferences);
    settings.view()->show();
    QCOMPARE(settings.authDesc()->text(), said);
    QVERIFY(!settings.authButton()->isEnabled());
    QVERIFY(!settings.cancelButton()->isVisible());
    settings.view()->resize(520, 220);
    PLUMET_VERIFY_READABLE(settings.view());
    plumet::test::saveScreenshot(settings.view(), "flickr-helper-settings-without-a-key");

    // The sheet says so too, instead of sending the user to authorize.
    Panel panel(&preferences);
    QVERIFY(panel.open());
    panel.view()->tagBox()->setText(QStringLiteral("dogs"));
    QTest::mouseClick(panel.view()->fetchButton(), Qt::LeftButton);
    QCOMPARE(panel.status(), said);
    QVERIFY(panel.object.downloader()->available());
    QCOMPARE(panel.services.settingsShown, QStringList());
    QVERIFY(logSince().isEmpty());
}

void tst_FlickrDown::panelScreenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_FlickrDown::panelScreenshots()
{
    QFETCH(bool, dark);
    std::optional<plumet::test::DarkPaletteScope> palette;
    if (dark)
        palette.emplace();
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    {
        Panel signedOut(&preferences);
        QVERIFY(signedOut.open());
        signedOut.object.fetch();
        QVERIFY(signedOut.status().startsWith(QStringLiteral("Please authorize")));
        PLUMET_VERIFY_READABLE(signedOut.view());
        screenshot(signedOut.view(), "flickr-helper-signed-out" + suffix);
    }
    signIn();
    QVERIFY(fake.script(
        "flickr.photos.search",
        {FakeFlickr::list((photoElement("1000", "Harbour at dawn") +
                           photoElement("1001", "A very long title of a photo taken on the "
                                                "longest walk along the coast") +
                           photoElement("1002", "Gulls") + photoElement("1003", "Nets") +
                           photoElement("1004", "") + photoElement("1005", "Lighthouse") +
                           photoElement("1006", "Boats") + photoElement("1007", "Pier") +
                           photoElement("1008", "Rocks") + photoElement("1009", "Dusk"))
                              .toUtf8(),
                          1, 4)}));
    QVERIFY(fake.script("image", {FakeFlickr::picture(jpeg(240, 180), 30)}));
    const QColor colours[] = {0xc0623b, 0x3b7da8, 0x6a9b3c, 0x8c5aa8, 0xd0a030,
                              0x2f8f8f, 0xa83b5e, 0x555f99, 0x7a6a50, 0x304a70};
    for (int i = 0; i < 10; ++i)
        QVERIFY(fake.script("image:" + pictureName(1000 + i),
                            {FakeFlickr::picture(i % 3 == 1 ? jpeg(180, 240, colours[i])
                                                            : jpeg(240, 160, colours[i]),
                                                 i < 4 ? 0 : 30)}));
    Panel panel(&preferences);
    QVERIFY(panel.open());
    // Loading: the first pictures in, the rest still placeholders.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.grid()->photoAtIndex(3).isNull(), 20000);
    QCOMPARE(panel.status(), QStringLiteral("Downloading image data..."));
    PLUMET_VERIFY_READABLE(panel.view());
    screenshot(panel.view(), "flickr-helper-loading" + suffix);
    // A photo chosen while the rest arrive stays chosen.
    panel.grid()->setSelectedPhotoIndex(1);
    QVERIFY(panel.view()->insertButton()->isEnabled());
    for (int i = 4; i < 10; ++i)
        QVERIFY(fake.script("image:" + pictureName(1000 + i),
                            {FakeFlickr::picture(i % 3 == 1 ? jpeg(180, 240, colours[i])
                                                            : jpeg(240, 160, colours[i]))}));
    panel.object.addonRequested(&panel.draft, QString(), QString());
    panel.object.sheetClosed(&panel.draft); // the slow ones end; asked again they come
    panel.object.addonRequested(&panel.draft, QString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.grid()->photoAtIndex(9).isNull(), 20000);
    QVERIFY(panel.loaded(1));
    QCOMPARE(panel.grid()->selectedPhotoIndex(), 1);
    QVERIFY(panel.view()->insertButton()->isEnabled());
    PLUMET_VERIFY_READABLE(panel.view());
    screenshot(panel.view(), "flickr-helper-page" + suffix);
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_FlickrDown)
#include "tst_flickrdown.moc"
