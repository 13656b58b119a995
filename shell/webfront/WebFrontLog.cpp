#include "WebFrontLog.h"

Q_LOGGING_CATEGORY(lcWebFront, "plumet.ui.web")
