#include "AfterNextPaint.h"

#include <QEvent>
#include <QWidget>
#include <utility>

AfterNextPaint::AfterNextPaint(QWidget* widget, int limit, QObject* parent, Waits waits)
    : QObject(parent), m_widget(widget), m_waits(waits)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, &AfterNextPaint::release);
    // The first paint is watched for from now, asked for or not.
    if (m_waits == FirstPaintOnly && m_widget) {
        m_widget->installEventFilter(this);
        m_watching = true;
    }
}

void AfterNextPaint::then(QObject* context, std::function<void()> work)
{
    if (m_waits == FirstPaintOnly && (m_painted || (m_widget && !m_widget->isVisible()))) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    m_waiting.append({context, std::move(work)});
    if (!m_widget) {
        QTimer::singleShot(0, this, &AfterNextPaint::release);
        return;
    }
    if (!m_watching) {
        m_widget->installEventFilter(this);
        m_watching = true;
    }
    if (!m_limit.isActive())
        m_limit.start();
}

bool AfterNextPaint::eventFilter(QObject* watched, QEvent* event)
{
    // On the turn after the paint: the painted pixels reach the screen first.
    if (watched == m_widget && event->type() == QEvent::Paint && m_watching) {
        if (m_waits == FirstPaintOnly) {
            m_painted = true;
            m_widget->removeEventFilter(this);
            m_watching = false;
        }
        QTimer::singleShot(0, this, &AfterNextPaint::release);
    }
    return QObject::eventFilter(watched, event);
}

void AfterNextPaint::release()
{
    m_painted = true;
    m_limit.stop();
    if (m_watching && m_widget)
        m_widget->removeEventFilter(this);
    m_watching = false;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [context, work] : waiting) {
        if (context)
            work();
    }
}
