#include "CommandFocus.h"

#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// The last focus outside the menus, by window.
class FocusMemory : public QObject {
public:
    explicit FocusMemory(QObject* parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { remember(now); });
        remember(QApplication::focusWidget());
    }

    QWidget* lastIn(const QWidget* window) const
    {
        QWidget* kept = m_last.value(window).data();
        // A window made where a closed one was may find its entry.
        return kept && kept->window() == window ? kept : nullptr;
    }

private:
    void remember(QWidget* now)
    {
        if (!now || CommandFocus::isMenu(now))
            return;
        QWidget* window = now->window();
        // Windows closed since leave their entries behind.
        m_last.removeIf([](const auto& entry) { return entry.value().isNull(); });
        m_last.insert(window, now);
    }

    QHash<const QWidget*, QPointer<QWidget>> m_last;
};

FocusMemory* s_memory = nullptr;

} // namespace

namespace CommandFocus {

void track()
{
    if (!s_memory && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s_memory = new FocusMemory(qApp);
        QObject::connect(s_memory, &QObject::destroyed, [] { s_memory = nullptr; });
    }
}

bool isMenu(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
}

QWidget* widget()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && !isMenu(focus))
        return focus;
    // A menu bar holds the keys, or a menu shows without any focus at all.
    if (!focus && !qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        return nullptr;
    const QWidget* window = focus ? focus->window() : QApplication::activeWindow();
    return window && s_memory ? s_memory->lastIn(window) : nullptr;
}

QWidget* widgetIn(const QWidget* window)
{
    if (!window)
        return nullptr;
    const QWidget* top = window->window();
    QWidget* focus = top->focusWidget();
    if (!focus || !isMenu(focus))
        return focus;
    return s_memory ? s_memory->lastIn(top) : nullptr;
}

} // namespace CommandFocus
