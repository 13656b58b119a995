#include "ShortcutCollisions.h"

#include "AddonShortcuts.h"
#include "ShortcutString.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ShortcutCollisions", text);
}

QString shownName(const QAction& action)
{
    QString name = action.text();
    name.remove(QLatin1Char('&'));
    while (name.endsWith(QChar(0x2026)) || name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.isEmpty() ? action.objectName() : name;
}

// The editing keys of the text editors: every standard key of this desktop,
// and the tab cycle of Ctrl+Tab.
const QList<QKeySequence>& editingKeys()
{
    static const QList<QKeySequence> keys = [] {
        QList<QKeySequence> all;
        for (int standard = QKeySequence::UnknownKey + 1; standard <= QKeySequence::Cancel;
             ++standard)
            all += QKeySequence::keyBindings(QKeySequence::StandardKey(standard));
        all += QKeySequence(Qt::CTRL | Qt::Key_Tab);
        all += QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab);
        all += QKeySequence(Qt::CTRL | Qt::Key_Backtab);
        all += QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab);
        return all;
    }();
    return keys;
}

bool isDesktopKey(const QKeySequence& keys)
{
    if (keys.count() != 1)
        return false;
    const QKeyCombination combination = keys[0];
    const Qt::KeyboardModifiers needed = Qt::ControlModifier | Qt::AltModifier;
    if ((combination.keyboardModifiers() & needed) != needed)
        return false;
    const int key = combination.key();
    return (key >= Qt::Key_F1 && key <= Qt::Key_F12) || key == Qt::Key_Delete ||
           key == Qt::Key_Backspace || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

ShortcutCollisions ShortcutCollisions::forApplication(const UserDefaults* defaults,
                                                      const QString& skippedGroup)
{
    ShortcutCollisions collisions;
    QSet<const QAction*> seen;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::allWidgets()) {
            for (const QAction* action : widget->actions()) {
                if (!seen.contains(action)) {
                    seen.insert(action);
                    collisions.addAction(*action, skippedGroup);
                }
            }
        }
    }
    if (defaults) {
        const QMap<QString, QString> addons = AddonShortcuts::read(*defaults);
        for (auto it = addons.cbegin(); it != addons.cend(); ++it)
            collisions.addStored(it.value(), it.key());
    }
    return collisions;
}

void ShortcutCollisions::addAction(const QAction& action, const QString& skippedGroup)
{
    if (!skippedGroup.isEmpty() && action.property(GroupProperty).toString() == skippedGroup)
        return;
    for (const QKeySequence& keys : action.shortcuts())
        addOwner(keys, shownName(action));
}

void ShortcutCollisions::addOwner(const QKeySequence& keys, const QString& owner)
{
    if (!keys.isEmpty())
        m_owners.append({keys, owner});
}

void ShortcutCollisions::addStored(const QString& stored, const QString& owner)
{
    addOwner(ShortcutString::toKeySequence(stored), owner);
}

std::optional<QString> ShortcutCollisions::ownerOf(const QKeySequence& keys) const
{
    if (keys.isEmpty())
        return std::nullopt;
    for (const Owner& owner : m_owners) {
        if (owner.keys == keys && !m_ignored.contains(owner.name))
            return owner.name;
    }
    return reservedOwner(keys);
}

std::optional<QString> ShortcutCollisions::reservedOwner(const QKeySequence& keys)
{
    if (keys.isEmpty())
        return std::nullopt;
    if (isDesktopKey(keys))
        return tr("the desktop");
    if (editingKeys().contains(keys))
        return tr("text editing");
    return std::nullopt;
}
