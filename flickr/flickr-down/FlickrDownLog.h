#pragma once

#include <QLoggingCategory>

// The Flickr photo browser's messages: photos skipped, pictures refused.
Q_DECLARE_LOGGING_CATEGORY(lcFlickrDown)
