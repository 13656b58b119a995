#pragma once

#include <QLatin1StringView>

// Names of the notifications the plug-in host posts through
// NotificationCenter for the windows above it, spelled here once.
namespace PluginHostNotifications {

// No object; user info "key": the add-on whose settings page a plug-in asked
// the host to show.
inline constexpr QLatin1StringView displaySettings{"displaySettings"};

} // namespace PluginHostNotifications
