#include "FUFlickrContacts.h"

FUFlickrContacts::FUFlickrContacts(FUFlickrToken& token, PLUMETHostServices* services,
                                   PLUMETPreferences* preferences, QObject* parent)
    : FUFlickrList(Kind{QStringLiteral("flickr.contacts.getList"),
                        QStringLiteral("contacts"),
                        QStringLiteral("contact"),
                        QStringLiteral("fuflickr_contacts"),
                        QStringLiteral("realname"),
                        QStringLiteral("username"),
                        QStringLiteral("nsid"),
                        false,
                        {},
                        {}},
                   token, services, preferences, parent)
{
}
