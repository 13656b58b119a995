#include "MediaBrowserLog.h"

Q_LOGGING_CATEGORY(lcMediaBrowser, "plumet.ui.mediabrowser")
