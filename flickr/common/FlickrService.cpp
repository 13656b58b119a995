#include "FlickrService.h"

#include "PLUMETPreferences.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {

// In the shape of a key, so that a build without one still runs; Flickr
// refuses it.
const QString placeholderKey = QStringLiteral("3e9a7c1d5b2f48e6a0c4d8b2f6e1a9c7");

void override(QUrl& url, const QVariantMap& map, const char* key)
{
    const QUrl given(map.value(QLatin1String(key)).toString(), QUrl::StrictMode);
    if (given.isValid() && given.scheme() == QLatin1String("https") && !given.host().isEmpty())
        url = given;
}

void override(QString& text, const QVariantMap& map, const char* key)
{
    const QString given = map.value(QLatin1String(key)).toString().trimmed();
    if (!given.isEmpty())
        text = given;
}

} // namespace

FlickrService FlickrService::factory()
{
    FlickrService service;
    service.rest = QUrl(QStringLiteral("https://api.flickr.com/services/rest/"));
    service.upload = QUrl(QStringLiteral("https://up.flickr.com/services/upload/"));
    service.requestToken =
        QUrl(QStringLiteral("https://www.flickr.com/services/oauth/request_token"));
    service.authorize = QUrl(QStringLiteral("https://www.flickr.com/services/oauth/authorize"));
    service.accessToken =
        QUrl(QStringLiteral("https://www.flickr.com/services/oauth/access_token"));
    service.photos = QUrl(QStringLiteral("https://www.flickr.com/photos/"));
    service.images = QUrl(QStringLiteral("https://live.staticflickr.com/"));
#if defined(PLUMET_FLICKR_API_KEY) && defined(PLUMET_FLICKR_API_SECRET)
    service.key = QStringLiteral(PLUMET_FLICKR_API_KEY);
    service.secret = QStringLiteral(PLUMET_FLICKR_API_SECRET);
#else
    // The build names the real one.
    service.key = placeholderKey;
    service.secret = QStringLiteral("7d2c9e4a1f6b3085");
#endif
    return service;
}

bool FlickrService::hasApplicationKey() const
{
    return !key.isEmpty() && !secret.isEmpty() && key != placeholderKey;
}

QString FlickrService::missingKeyMessage()
{
    return QCoreApplication::translate("FlickrService",
                                       "This build of plumet has no Flickr API key, so it cannot "
                                       "use Flickr.");
}

FlickrService FlickrService::current(const PLUMETPreferences* preferences)
{
    FlickrService service = factory();
    if (!preferences)
        return service;
    const QVariantMap map = preferences->value(QStringLiteral("rv_flickr_service")).toMap();
    override(service.rest, map, "rest");
    override(service.upload, map, "upload");
    override(service.requestToken, map, "request_token");
    override(service.authorize, map, "authorize");
    override(service.accessToken, map, "access_token");
    override(service.photos, map, "photos");
    override(service.images, map, "images");
    override(service.key, map, "key");
    override(service.secret, map, "secret");
    return service;
}

QUrl FlickrService::photoPage(const QString& owner, const QString& photoId) const
{
    QUrl page = photos;
    QString path = page.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    page.setPath(path + owner + QLatin1Char('/') + photoId);
    return page;
}

QUrl FlickrService::imageAddress(const QString& server, const QString& photoId,
                                 const QString& secret, const QString& suffix) const
{
    QUrl address = images;
    QString path = address.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + server + QLatin1Char('/') + photoId + QLatin1Char('_') + secret +
                    suffix + QStringLiteral(".jpg"));
    return address;
}
