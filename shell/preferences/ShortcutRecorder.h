#pragma once

#include "RVKeyCode.h"

#include <QString>
#include <Qt>
#include <memory>

// What the shortcut sheet does with each key the user presses: Escape cancels,
// Return or Enter accepts, Space clears, and any other key becomes the shortcut
// (in its stored form, see ShortcutString). Modifier keys alone, and keys with
// no name (a dead key), change nothing.
//
// With key names (RVKeyCode) the key is named by its native code, the
// character of its first level: Ctrl+Shift+7 on a German layout is "⌘⇧7", not
// the "/" that Shift gives; without them, or for a code they do not name,
// from the event.
class ShortcutRecorder {
public:
    enum class Outcome { Continue, Accept, Cancel };

    explicit ShortcutRecorder(const QString& stored = {}) : m_stored(stored) {}

    void setKeyNames(std::shared_ptr<const RVKeyCode> names) { m_names = std::move(names); }

    Outcome keyPressed(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = {},
                       quint32 nativeScanCode = 0);
    // The stored form the key would be recorded as; empty for a key with no name.
    QString recorded(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = {},
                     quint32 nativeScanCode = 0) const;

    // The shortcut as it would be stored; empty after Space.
    QString stored() const { return m_stored; }
    void setStored(const QString& stored) { m_stored = stored; }

private:
    QString m_stored;
    std::shared_ptr<const RVKeyCode> m_names;
};
