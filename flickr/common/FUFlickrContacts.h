#pragma once

#include "FUFlickrList.h"

// "fuflickr_contacts": "realname", else "username", → "nsid" of each
// "contact".
class FUFlickrContacts : public FUFlickrList {
    Q_OBJECT
public:
    FUFlickrContacts(FUFlickrToken& token, PLUMETHostServices* services,
                     PLUMETPreferences* preferences, QObject* parent = nullptr);
};
