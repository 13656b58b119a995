#pragma once

#include <QLatin1StringView>

// Names of the notifications the source editor's parts post and observe
// through NotificationCenter, spelled here once.
namespace SourceEditorNotifications {

// Object: the custom-tag store whose tags the custom-tag window added,
// removed or moved; the tag bars showing that store rebuild their buttons.
inline constexpr QLatin1StringView reorderTagButtons{"reorderTagButtons"};

} // namespace SourceEditorNotifications
