#pragma once

#include <QString>
#include <QUrl>

class PLUMETPreferences;

// Where the Flickr service answers and the application's credentials for it.
// The factory values name Flickr's own https hosts and the key the build was
// given (PLUMET_FLICKR_API_KEY and PLUMET_FLICKR_API_SECRET, else a
// placeholder Flickr refuses); the "rv_flickr_service"
// preference (a map with any of "rest", "upload", "request_token",
// "authorize", "access_token", "photos", "images", "key", "secret") overrides them, so
// a test or a user with an API key of their own can point both bundles
// elsewhere. An override that is not an https address is ignored: the login
// never travels in the clear.
struct FlickrService {
    QUrl rest;
    QUrl upload;
    QUrl requestToken;
    QUrl authorize;
    QUrl accessToken;
    QUrl photos; // photo pages: <photos><owner>/<photo id>
    // Where the pictures are: <images><server>/<id>_<secret><suffix>.jpg.
    QUrl images;
    QString key;
    QString secret;

    static FlickrService factory();
    // The factory values with the preference's overrides; without
    // preferences, the factory values.
    static FlickrService current(const PLUMETPreferences* preferences);

    // Whether the bundles have a key Flickr may know: the build's or a
    // preference's, not the placeholder a build without one carries.
    bool hasApplicationKey() const;
    // What the panels say when there is none.
    static QString missingKeyMessage();

    // The page of photo `photoId` of `owner` on the web site.
    QUrl photoPage(const QString& owner, const QString& photoId) const;
    // The picture of a photo in one size ("_t", "_m", or empty for the
    // medium one), in the form the service documents. The caller has checked
    // each part against its form.
    QUrl imageAddress(const QString& server, const QString& photoId, const QString& secret,
                      const QString& suffix) const;
};
