#include "PreferencesLog.h"

Q_LOGGING_CATEGORY(lcPreferences, "plumet.ui.preferences")
