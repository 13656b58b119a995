#include "FUFlickrGroups.h"

FUFlickrGroups::FUFlickrGroups(FUFlickrToken& token, PLUMETHostServices* services,
                               PLUMETPreferences* preferences, QObject* parent)
    : FUFlickrList(Kind{QStringLiteral("flickr.groups.pools.getGroups"),
                        QStringLiteral("groups"),
                        QStringLiteral("group"),
                        QStringLiteral("fuflickr_groups"),
                        QStringLiteral("name"),
                        {},
                        QStringLiteral("nsid"),
                        false,
                        QStringLiteral("flickr.groups.pools.add"),
                        QStringLiteral("group_id")},
                   token, services, preferences, parent)
{
}
