#pragma once

#include <QLoggingCategory>

// The page-style capture's messages ("plumet.ui.mainwindow", as the main window's).
Q_DECLARE_LOGGING_CATEGORY(lcStyleCapture)
