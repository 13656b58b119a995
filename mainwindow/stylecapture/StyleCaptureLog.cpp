#include "StyleCaptureLog.h"

Q_LOGGING_CATEGORY(lcStyleCapture, "plumet.ui.mainwindow")
