#include "RVKeyCode.h"

#include "PreferencesLog.h"

#include <QGuiApplication>
#include <QList>
#include <QPair>
#include <xkbcommon/xkbcommon.h>

#if __has_include(<xkbcommon/xkbcommon-x11.h>) && QT_CONFIG(xcb)
#include <xkbcommon/xkbcommon-x11.h>
#define PLUMET_XKB_X11 1
#endif

namespace {

constexpr int FirstCode = 8;
constexpr int LastCode = 255;

// The named keys by their xkb code (Linux input code + 8). Clear has no code
// in this range; its keysym is named below instead.
const QHash<int, QString>& fixedTable()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t{
            {146, QStringLiteral("?")},    {23, QString(QChar(0x21E5))},
            {104, QString(QChar(0x2305))}, {36, QString(QChar(0x21A9))},
            {112, QString(QChar(0x21DE))}, {117, QString(QChar(0x21DF))},
            {9, QString(QChar(0x238B))},   {110, QString(QChar(0x2196))},
            {115, QString(QChar(0x2198))}, {116, QString(QChar(0x2193))},
            {111, QString(QChar(0x2191))}, {114, QString(QChar(0x2192))},
            {113, QString(QChar(0x2190))}, {119, QString(QChar(0x2326))},
            {22, QString(QChar(0x232B))},
        };
        for (int n = 1; n <= 10; ++n)
            t.insert(66 + n, QStringLiteral("F%1").arg(n));
        t.insert(95, QStringLiteral("F11"));
        t.insert(96, QStringLiteral("F12"));
        for (int n = 13; n <= 24; ++n)
            t.insert(178 + n, QStringLiteral("F%1").arg(n));
        return t;
    }();
    return table;
}

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};

xkb_context* sharedContext()
{
    static std::unique_ptr<xkb_context, ContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    return context.get();
}

xkb_keysym_t firstLevelKeysym(xkb_keymap* keymap, int code, unsigned layout)
{
    const xkb_keysym_t* syms = nullptr;
    const int count =
        xkb_keymap_key_get_syms_by_level(keymap, xkb_keycode_t(code), layout, 0, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

QString characterOf(xkb_keysym_t sym)
{
    const char32_t c = xkb_keysym_to_utf32(sym);
    if (c == 0 || !QChar::isPrint(c) || QChar::isSpace(c))
        return {};
    return QString::fromUcs4(&c, 1);
}

bool isLatinLetter(xkb_keysym_t sym)
{
    const char32_t c = xkb_keysym_to_utf32(sym);
    return c != 0 && QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin;
}

// Whether a layout gives a Latin letter on the Q key (AD01), as Qt judges it.
bool isLatinLayout(xkb_keymap* keymap, unsigned layout)
{
    const xkb_keycode_t q = xkb_keymap_key_by_name(keymap, "AD01");
    return q != XKB_KEYCODE_INVALID && isLatinLetter(firstLevelKeysym(keymap, int(q), layout));
}

xkb_keymap* compile(const char* layout)
{
    xkb_rule_names names{};
    names.layout = layout;
    return sharedContext()
               ? xkb_keymap_new_from_names(sharedContext(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
               : nullptr;
}

// For keymaps with no Latin layout at all, as Qt does.
xkb_keymap* usKeymap()
{
    static xkb_keymap* keymap = compile("us");
    return keymap;
}

} // namespace

RVKeyCode::RVKeyCode() = default;

RVKeyCode::RVKeyCode(xkb_keymap* keymap, unsigned layout) : m_keymap(keymap), m_layout(layout) {}

RVKeyCode::~RVKeyCode()
{
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
}

RVKeyCode::RVKeyCode(RVKeyCode&& other) noexcept
    : m_keymap(std::exchange(other.m_keymap, nullptr)), m_layout(other.m_layout),
      m_reverse(std::move(other.m_reverse))
{
}

RVKeyCode& RVKeyCode::operator=(RVKeyCode&& other) noexcept
{
    if (this != &other) {
        if (m_keymap)
            xkb_keymap_unref(m_keymap);
        m_keymap = std::exchange(other.m_keymap, nullptr);
        m_layout = other.m_layout;
        m_reverse = std::move(other.m_reverse);
    }
    return *this;
}

RVKeyCode RVKeyCode::fromLayout(const QString& layout)
{
    QString name = layout;
    QString variant;
    if (const qsizetype open = name.indexOf(QLatin1Char('(')); open > 0 && name.endsWith(')')) {
        variant = name.mid(open + 1, name.size() - open - 2);
        name = name.left(open);
    }
    const QByteArray layoutBytes = name.toLatin1();
    const QByteArray variantBytes = variant.toLatin1();
    xkb_rule_names names{};
    names.layout = layoutBytes.constData();
    names.variant = variant.isEmpty() ? nullptr : variantBytes.constData();
    xkb_keymap* keymap = sharedContext() ? xkb_keymap_new_from_names(sharedContext(), &names,
                                                                     XKB_KEYMAP_COMPILE_NO_FLAGS)
                                         : nullptr;
    if (!keymap)
        qCWarning(lcPreferences).noquote() << "keyboard layout" << layout << "cannot be read";
    return RVKeyCode(keymap, 0);
}

RVKeyCode RVKeyCode::live()
{
    static bool said = false;
    const auto unreadable = [](const char* why) {
        if (!said)
            qCInfo(lcPreferences) << "keys are named from their events:" << why;
        said = true;
        return RVKeyCode();
    };
#ifdef PLUMET_XKB_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !sharedContext())
        return unreadable("no X11 connection");
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return unreadable("no XKB extension");
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap* keymap = device >= 0
                             ? xkb_x11_keymap_new_from_device(sharedContext(), connection, device,
                                                              XKB_KEYMAP_COMPILE_NO_FLAGS)
                             : nullptr;
    if (!keymap)
        return unreadable("the keymap cannot be read");
    unsigned active = 0;
    if (xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, device)) {
        for (unsigned i = 0; i < xkb_keymap_num_layouts(keymap); ++i) {
            if (xkb_state_layout_index_is_active(state, i, XKB_STATE_LAYOUT_EFFECTIVE) > 0) {
                active = i;
                break;
            }
        }
        xkb_state_unref(state);
    }
    return RVKeyCode(keymap, active);
#else
    return unreadable("this build reads no keymap");
#endif
}

QString RVKeyCode::transformedValue(int keyCode) const
{
    if (keyCode < FirstCode || keyCode > LastCode)
        return {};
    if (const auto fixed = fixedTable().constFind(keyCode); fixed != fixedTable().cend())
        return *fixed;
    return m_keymap ? layoutName(keyCode) : QString();
}

QString RVKeyCode::layoutName(int keyCode) const
{
    xkb_keysym_t sym = firstLevelKeysym(m_keymap, keyCode, m_layout);
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35)
        return QStringLiteral("F%1").arg(sym - XKB_KEY_F1 + 1);
    if (sym == XKB_KEY_Clear)
        return QString(QChar(0x2327));
    const char32_t c = xkb_keysym_to_utf32(sym);
    if (c != 0 && QChar::isLetter(c) && QChar::script(c) != QChar::Script_Latin &&
        QChar::script(c) != QChar::Script_Common) {
        // The key's letter in the first Latin layout, or a U.S. one.
        xkb_keysym_t latin = XKB_KEY_NoSymbol;
        for (unsigned layout = 0; layout < xkb_keymap_num_layouts(m_keymap); ++layout) {
            if (layout != m_layout && isLatinLayout(m_keymap, layout)) {
                latin = firstLevelKeysym(m_keymap, keyCode, layout);
                break;
            }
        }
        if (latin == XKB_KEY_NoSymbol && usKeymap())
            latin = firstLevelKeysym(usKeymap(), keyCode, 0);
        if (latin != XKB_KEY_NoSymbol)
            sym = latin;
    }
    return characterOf(sym).toUpper();
}

std::optional<int> RVKeyCode::reverseTransformedValue(const QString& name) const
{
    if (!m_reverse) {
        QHash<QString, int> map;
        for (int code = FirstCode; code <= LastCode; ++code) {
            const QString shown = transformedValue(code);
            if (!shown.isEmpty())
                map.insert(shown, code);
        }
        m_reverse = std::move(map);
    }
    const auto found = m_reverse->constFind(name);
    if (found == m_reverse->cend())
        return std::nullopt;
    return *found;
}
