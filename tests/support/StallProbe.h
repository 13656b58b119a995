#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace plumet::test {

// Measures how long the thread's event loop goes without turning: a timer
// that should fire every millisecond notes the longest gap between two of
// its ticks while it runs. Header only.
class StallProbe : public QObject {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }

    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest stall since start(), in milliseconds: the longest gap
    // between two ticks, less the tick's own millisecond.
    double stop()
    {
        m_timer.stop();
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        return std::max(0.0, double(m_longest) / 1e6 - 1.0);
    }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The longest stall of an idle event loop over `ms`: the probe's own floor,
// the anchor of the stall benchmarks.
inline double idleStallMs(double ms)
{
    StallProbe probe;
    probe.start();
    QTimer wait;
    wait.setSingleShot(true);
    bool done = false;
    QObject::connect(&wait, &QTimer::timeout, [&done] { done = true; });
    wait.start(int(ms));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return probe.stop();
}

} // namespace plumet::test
