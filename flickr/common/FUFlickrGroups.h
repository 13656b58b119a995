#pragma once

#include "FUFlickrList.h"

// "fuflickr_groups": "name" → "nsid" of each "group"; takes photos.
class FUFlickrGroups : public FUFlickrList {
    Q_OBJECT
public:
    FUFlickrGroups(FUFlickrToken& token, PLUMETHostServices* services,
                   PLUMETPreferences* preferences, QObject* parent = nullptr);
};
