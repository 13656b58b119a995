#include "FUFlickrSets.h"

FUFlickrSets::FUFlickrSets(FUFlickrToken& token, PLUMETHostServices* services,
                           PLUMETPreferences* preferences, QObject* parent)
    : FUFlickrList(Kind{QStringLiteral("flickr.photosets.getList"),
                        QStringLiteral("photosets"),
                        QStringLiteral("photoset"),
                        QStringLiteral("fuflickr_sets"),
                        QStringLiteral("title"),
                        {},
                        QStringLiteral("id"),
                        true,
                        QStringLiteral("flickr.photosets.addPhoto"),
                        QStringLiteral("photoset_id")},
                   token, services, preferences, parent)
{
}
