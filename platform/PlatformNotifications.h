#pragma once

#include <QLatin1StringView>

// Names of the notifications about the program's own life, which parts of
// every layer observe through NotificationCenter. Each name is spelled here
// once and passed as it stands.
namespace PlatformNotifications {

// No object. The program is quitting (its drafts closed, its accounts let go):
// what lives until then (tools, panels, windows made on first use) ends.
inline constexpr QLatin1StringView goingToQuit{"goingToQuitNotification"};

} // namespace PlatformNotifications
