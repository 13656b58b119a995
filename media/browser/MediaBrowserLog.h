#pragma once

#include <QLoggingCategory>

// The media browser's messages ("plumet.ui.mediabrowser").
Q_DECLARE_LOGGING_CATEGORY(lcMediaBrowser)
