#pragma once

#include <QLoggingCategory>

// The preferences library's messages: the keyboard layout that names keys.
// ("plumet.ui.preferences")
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
