#pragma once

#include <QLoggingCategory>

// The messages of the web views' front and of the module behind it. ("plumet.ui.web")
Q_DECLARE_LOGGING_CATEGORY(lcWebFront)
