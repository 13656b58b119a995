#pragma once

#include "StallProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace plumet::test {

// Times what the user waits for after an action: from start() to the end of
// the first paint of a widget (the paint done, not just begun) that shows
// what `shows` asks for, the event loop turning as it does in the program.
// Later paints are counted too (a list painted again after it showed). Header
// only: for the benchmarks that link the widgets.
class NextPaint : public QObject {
public:
    explicit NextPaint(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~NextPaint() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }

    // Starts the clock; `shows` (none: any paint) says whether the widget,
    // as it is about to be painted, shows what the action brought.
    void start(std::function<bool()> shows = {})
    {
        m_shows = std::move(shows);
        m_ms = -1;
        m_paints = 0;
        m_clock.start();
    }
    // Turns the event loop until that paint is done, for at most `ms`;
    // whether it came.
    bool wait(int ms = 5000)
    {
        return turnUntil([this] { return m_ms >= 0; }, ms);
    }
    // Milliseconds from start() to the end of that paint; -1 before.
    double ms() const { return m_ms; }
    // The paints since start(), that one included.
    int paints() const { return m_paints; }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_widget || event->type() != QEvent::Paint || m_inside || !m_clock.isValid())
            return false;
        const bool shows = !m_shows || m_shows();
        // The paint goes through the widget now, so that the time says when it is done.
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        ++m_paints;
        if (m_ms < 0 && shows)
            m_ms = elapsedMs();
        return true;
    }

private:
    QPointer<QWidget> m_widget;
    std::function<bool()> m_shows;
    QElapsedTimer m_clock;
    double m_ms = -1;
    int m_paints = 0;
    bool m_inside = false;
};

} // namespace plumet::test
