#pragma once

#include <QKeySequence>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class QAction;
class UserDefaults;

// Who already owns a key, so that a shortcut given to a custom tag or an
// add-on is refused, naming the owner, instead of sitting unheard beside it:
// two actions with one key in a window both stay silent (Qt finds the key
// ambiguous), the editors take their editing keys (word moves, Ctrl+Tab)
// before any menu, and the desktop takes Ctrl+Alt+F1..F12, Ctrl+Alt+Delete,
// Ctrl+Alt+Backspace and Ctrl+Alt+arrows before the program sees them.
//
// Owners are the actions of the program's windows and menus (but the custom
// tags' own items, which their store checks among themselves), the stored
// add-on shortcuts and any the caller adds, such as the other tags.
class ShortcutCollisions {
public:
    // The property naming the group of shortcuts an action belongs to (the
    // custom tags' items carry "customTags"), so that a group checking its own
    // members among themselves can leave them out.
    static constexpr const char* GroupProperty = "plumetShortcutGroup";

    ShortcutCollisions() = default;
    // The keys of every action of the program's windows and menus now (but
    // those of `skippedGroup`), and the add-on shortcuts stored in `defaults`
    // (when given).
    static ShortcutCollisions forApplication(const UserDefaults* defaults,
                                             const QString& skippedGroup = {});

    void addAction(const QAction& action, const QString& skippedGroup = {});
    void addOwner(const QKeySequence& keys, const QString& owner);
    // A shortcut in its stored form (ShortcutString).
    void addStored(const QString& stored, const QString& owner);
    // Leaves out an owner by name: the item whose key is being chosen.
    void ignoreOwner(const QString& owner) { m_ignored.insert(owner); }

    // The owner of `keys`, or nullopt when they are free. Empty keys are free.
    std::optional<QString> ownerOf(const QKeySequence& keys) const;
    // The editors' and the desktop's keys alone.
    static std::optional<QString> reservedOwner(const QKeySequence& keys);

private:
    struct Owner {
        QKeySequence keys;
        QString name;
    };
    QList<Owner> m_owners;
    QSet<QString> m_ignored;
};
