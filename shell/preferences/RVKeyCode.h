#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

struct xkb_keymap;

// Names a key by its native key code (the X11 / xkb code: the Linux input
// code + 8) the way a stored shortcut writes it: a fixed glyph or "F1".."F24"
// for the named keys, whatever the layout; any other key the character of its
// first level in the layout in use, no modifier held, upper-cased. A letter
// that only a non-Latin layout has (Cyrillic, Greek, ...) is named by the same
// key's letter in the keymap's first Latin layout (a U.S. one when it has
// none), the letter Qt matches shortcuts by, so the shortcut still fires after
// switching layouts.
//
// Without a keymap (offscreen, Wayland through Qt 6.4, a layout that cannot
// be read) nothing is named and the caller names the key from its event.
class RVKeyCode {
public:
    // A namer without a keymap: only the fixed table answers.
    RVKeyCode();
    ~RVKeyCode();
    RVKeyCode(RVKeyCode&&) noexcept;
    RVKeyCode& operator=(RVKeyCode&&) noexcept;

    // The keymap of xkb's rules for one layout ("us", "de", "fr", "ru", ...,
    // optionally "de(nodeadkeys)"); a namer without keymap when it cannot be
    // compiled.
    static RVKeyCode fromLayout(const QString& layout);
    // The desktop's keymap as it is now, with its active layout: on X11 read
    // from the server. Without one (another platform, no XKB extension) a
    // namer without keymap, logged once.
    static RVKeyCode live();

    bool hasKeymap() const { return m_keymap != nullptr; }

    // The key's name; empty for a code outside 8..255 and for keys that have
    // none (modifiers, dead keys, no keymap for a key outside the table).
    QString transformedValue(int keyCode) const;
    // The code of a name, from the map of codes 8..255 built on first use;
    // later codes win over earlier ones with the same name.
    std::optional<int> reverseTransformedValue(const QString& name) const;

private:
    RVKeyCode(xkb_keymap* keymap, unsigned layout);
    QString layoutName(int keyCode) const;

    xkb_keymap* m_keymap = nullptr;
    unsigned m_layout = 0;
    mutable std::optional<QHash<QString, int>> m_reverse;
};
