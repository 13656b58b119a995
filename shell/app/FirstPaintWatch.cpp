#include "FirstPaintWatch.h"

#include <QEvent>
#include <QWidget>

FirstPaintWatch::FirstPaintWatch(QWidget* widget, int limit, QObject* parent)
    : QObject(parent), m_widget(widget)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, &FirstPaintWatch::release);
    if (widget)
        widget->installEventFilter(this);
}

void FirstPaintWatch::whenPainted(QObject* context, std::function<void()> work)
{
    if (m_painted || !m_widget || !m_widget->isVisible()) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    m_waiting.append({context, std::move(work)});
    if (!m_limit.isActive())
        m_limit.start();
}

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        watched->removeEventFilter(this);
        // The work runs on the next turn, once this paint is done.
        QTimer::singleShot(0, this, &FirstPaintWatch::release);
        m_painted = true;
    }
    return false;
}

void FirstPaintWatch::release()
{
    m_painted = true;
    m_limit.stop();
    if (m_widget)
        m_widget->removeEventFilter(this);
    for (auto& [context, work] : std::exchange(m_waiting, {})) {
        if (context)
            work();
    }
}
