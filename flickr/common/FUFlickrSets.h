#pragma once

#include "FUFlickrList.h"

// "fuflickr_sets": "title" → "id" of each "photoset"; takes photos.
class FUFlickrSets : public FUFlickrList {
    Q_OBJECT
public:
    FUFlickrSets(FUFlickrToken& token, PLUMETHostServices* services, PLUMETPreferences* preferences,
                 QObject* parent = nullptr);
};
