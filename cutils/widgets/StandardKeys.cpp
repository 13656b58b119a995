#include "StandardKeys.h"

#include <QAction>
#include <QKeyEvent>

namespace {

struct Fixed {
    QKeySequence::StandardKey key;
    const char* sequence;
};

// The keys the menus show on every desktop.
constexpr Fixed fixedKeys[] = {
    {QKeySequence::New, "Ctrl+N"},
    {QKeySequence::Open, "Ctrl+O"},
    {QKeySequence::Save, "Ctrl+S"},
    {QKeySequence::SaveAs, "Ctrl+Shift+S"},
    {QKeySequence::Close, "Ctrl+W"},
    {QKeySequence::Quit, "Ctrl+Q"},
    {QKeySequence::Undo, "Ctrl+Z"},
    {QKeySequence::Redo, "Ctrl+Shift+Z"},
    {QKeySequence::Cut, "Ctrl+X"},
    {QKeySequence::Copy, "Ctrl+C"},
    {QKeySequence::Paste, "Ctrl+V"},
    {QKeySequence::SelectAll, "Ctrl+A"},
    {QKeySequence::Find, "Ctrl+F"},
    {QKeySequence::FindNext, "Ctrl+G"},
    {QKeySequence::FindPrevious, "Ctrl+Shift+G"},
    {QKeySequence::Preferences, "Ctrl+,"},
    {QKeySequence::Bold, "Ctrl+B"},
    {QKeySequence::Italic, "Ctrl+I"},
    {QKeySequence::Underline, "Ctrl+U"},
};

bool isFixedElsewhere(const QKeySequence& sequence, QKeySequence::StandardKey key)
{
    for (const Fixed& fixed : fixedKeys) {
        if (fixed.key != key && QKeySequence(QString::fromLatin1(fixed.sequence),
                                             QKeySequence::PortableText) == sequence)
            return true;
    }
    return false;
}

} // namespace

namespace StandardKeys {

QKeySequence primary(QKeySequence::StandardKey key)
{
    for (const Fixed& fixed : fixedKeys) {
        if (fixed.key == key)
            return QKeySequence(QString::fromLatin1(fixed.sequence), QKeySequence::PortableText);
    }
    return {};
}

QList<QKeySequence> shortcuts(QKeySequence::StandardKey key)
{
    QList<QKeySequence> keys;
    if (const QKeySequence own = primary(key); !own.isEmpty())
        keys.append(own);
    for (const QKeySequence& theirs : QKeySequence::keyBindings(key)) {
        if (!theirs.isEmpty() && !keys.contains(theirs) && !isFixedElsewhere(theirs, key))
            keys.append(theirs);
    }
    return keys;
}

void apply(QAction* action, QKeySequence::StandardKey key)
{
    action->setShortcuts(shortcuts(key));
}

bool matches(const QKeyEvent& event, QKeySequence::StandardKey key)
{
    const QKeySequence pressed(event.keyCombination());
    for (const QKeySequence& sequence : shortcuts(key)) {
        if (sequence == pressed)
            return true;
    }
    return false;
}

} // namespace StandardKeys
