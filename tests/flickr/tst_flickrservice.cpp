// The service's addresses and credentials: Flickr's own by default, a
// preference's https overrides, never a plain-http one.
#include "FlickrService.h"
#include "FlickrTestDoubles.h"
#include "PLUMETPreferences.h"

#include <QTest>

class tst_FlickrService : public QObject {
    Q_OBJECT
private slots:
    void factoryIsHttpsOnly();
    void overridesTakeHttpsOnly();
    void photoPages();
    void imageAddresses();
};

void tst_FlickrService::factoryIsHttpsOnly()
{
    const FlickrService service = FlickrService::current(nullptr);
    for (const QUrl& url : {service.rest, service.upload, service.requestToken, service.authorize,
                            service.accessToken, service.photos})
        QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(service.key.size(), 32);
    QCOMPARE(service.secret.size(), 16);
}

void tst_FlickrService::overridesTakeHttpsOnly()
{
    plumet::test::MapPreferences preferences;
    preferences.values.insert(
        QStringLiteral("rv_flickr_service"),
        QVariantMap{
            {QStringLiteral("rest"), QStringLiteral("https://127.0.0.1:4443/services/rest/")},
            {QStringLiteral("upload"), QStringLiteral("http://127.0.0.1:8080/upload/")},
            {QStringLiteral("authorize"), QStringLiteral("not an address")},
            {QStringLiteral("key"), QStringLiteral("testkey")},
            {QStringLiteral("secret"), QStringLiteral("  ")}});
    const FlickrService service = FlickrService::current(&preferences);
    QCOMPARE(service.rest, QUrl(QStringLiteral("https://127.0.0.1:4443/services/rest/")));
    QCOMPARE(service.upload, FlickrService::factory().upload);
    QCOMPARE(service.authorize, FlickrService::factory().authorize);
    QCOMPARE(service.key, QStringLiteral("testkey"));
    QCOMPARE(service.secret, FlickrService::factory().secret);
}

void tst_FlickrService::photoPages()
{
    FlickrService service = FlickrService::factory();
    QCOMPARE(service.photoPage(QStringLiteral("12@N01"), QStringLiteral("345")),
             QUrl(QStringLiteral("https://www.flickr.com/photos/12@N01/345")));
    service.photos = QUrl(QStringLiteral("https://127.0.0.1:4443/photos"));
    QCOMPARE(service.photoPage(QStringLiteral("a"), QStringLiteral("1")),
             QUrl(QStringLiteral("https://127.0.0.1:4443/photos/a/1")));
}

void tst_FlickrService::imageAddresses()
{
    // The form the service documents: its one picture host, no farm.
    FlickrService service = FlickrService::factory();
    QCOMPARE(service.imageAddress("4321", "2995", "a1b2c3", "_t"),
             QUrl(QStringLiteral("https://live.staticflickr.com/4321/2995_a1b2c3_t.jpg")));
    QCOMPARE(service.imageAddress("4321", "2995", "a1b2c3", ""),
             QUrl(QStringLiteral("https://live.staticflickr.com/4321/2995_a1b2c3.jpg")));
    plumet::test::MapPreferences preferences;
    preferences.values.insert(
        QStringLiteral("rv_flickr_service"),
        QVariantMap{{QStringLiteral("images"), QStringLiteral("https://127.0.0.1:4443/static")}});
    service = FlickrService::current(&preferences);
    QCOMPARE(service.imageAddress("4321", "2995", "a1b2c3", ""),
             QUrl(QStringLiteral("https://127.0.0.1:4443/static/4321/2995_a1b2c3.jpg")));
    preferences.values.insert(
        QStringLiteral("rv_flickr_service"),
        QVariantMap{{QStringLiteral("images"), QStringLiteral("http://127.0.0.1:8080/static/")}});
    QCOMPARE(FlickrService::current(&preferences).images, FlickrService::factory().images);
}

QTEST_GUILESS_MAIN(tst_FlickrService)
#include "tst_flickrservice.moc"
