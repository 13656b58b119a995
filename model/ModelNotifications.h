#pragma once

#include <QLatin1StringView>

// Names of the notifications the records post and observe through
// NotificationCenter, and of those about the records that the windows post
// for each other. Each name is spelled here once and passed as it stands. A
// rename record and an open request travel in the user info, since a
// notification's object is a QObject.
namespace ModelNotifications {

// Object: the entry whose flags changed.
inline constexpr QLatin1StringView refreshEntryListing{"refreshEntryListing"};
// Object: the blog whose own categories road has merged the server's categories.
inline constexpr QLatin1StringView categoriesRefreshed{"categoriesRefreshed"};
// User info: "new" and "old" title.
inline constexpr QLatin1StringView didRenameCategory{"didRenameCategory"};
// User info: "entry", "account", optionally "file" and "pos".
inline constexpr QLatin1StringView findAndOpenEntry{"findAndOpenEntry"};
// User info: "account". The account's blogs read the entries they deferred,
// so that a request naming one of them finds it.
inline constexpr QLatin1StringView entriesWanted{"entriesWanted"};
// Posted once the draft windows can be opened (the draft registry installed
// itself); windows that open drafts enable their commands on it.
inline constexpr QLatin1StringView draftRegistryInstalled{"draftRegistryInstalled"};

// Object: the blog whose entry list changed (after a posts or pages
// retrieval, an entry added or removed).
inline constexpr QLatin1StringView entriesRetrieved{"entriesRetrieved"};
// No object: an entry is about to leave its blog, so a view showing it lets go.
inline constexpr QLatin1StringView clearInlineWebview{"clearInlineWebview"};

// Object: the account that became busy with a road, and that is done with it.
inline constexpr QLatin1StringView accountActive{"accountActive"};
inline constexpr QLatin1StringView accountInactive{"accountInactive"};
// Object: the account list, once it has read its file.
inline constexpr QLatin1StringView accountsDone{"accountsDone"};
// Posted by the accounts window once it saved a change of the accounts (the
// object the change was about, or none): whatever shows accounts or blogs
// reads them again.
inline constexpr QLatin1StringView forceReload{"forceReload"};
// No object: the attachment presets changed (posted after each preset
// dialog, also after a cancel).
inline constexpr QLatin1StringView presetsChanged{"presetsChanged"};

} // namespace ModelNotifications
