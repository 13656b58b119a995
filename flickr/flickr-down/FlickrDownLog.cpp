#include "FlickrDownLog.h"

Q_LOGGING_CATEGORY(lcFlickrDown, "plumet.flickr.down")
