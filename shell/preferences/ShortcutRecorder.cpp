#include "ShortcutRecorder.h"

#include "ShortcutString.h"

ShortcutRecorder::Outcome ShortcutRecorder::keyPressed(int qtKey, Qt::KeyboardModifiers modifiers,
                                                       const QString& text, quint32 nativeScanCode)
{
    switch (qtKey) {
    case Qt::Key_Escape:
        return Outcome::Cancel;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Outcome::Accept;
    case Qt::Key_Space:
        m_stored.clear();
        return Outcome::Continue;
    default:
        break;
    }
    const QString shortcut = recorded(qtKey, modifiers, text, nativeScanCode);
    if (!shortcut.isEmpty())
        m_stored = shortcut;
    return Outcome::Continue;
}

QString ShortcutRecorder::recorded(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                                   quint32 nativeScanCode) const
{
    // A modifier alone is never a shortcut, whatever its code is called.
    if (ShortcutString::keyName(qtKey, text).isEmpty() && qtKey != 0 && qtKey != Qt::Key_unknown)
        return {};
    const QString named =
        m_names && nativeScanCode != 0 ? m_names->transformedValue(int(nativeScanCode)) : QString();
    if (named.isEmpty())
        return ShortcutString::fromKeyPress(qtKey, modifiers, text);
    return ShortcutString::withModifiers(named, modifiers);
}
