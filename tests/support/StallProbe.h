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

// Turns the event loop until `done` holds or `ms` have passed, and says
// whether it held. Unlike QTest::qWaitFor and qWait, which sleep the thread
// for up to 10 ms between their turns, it waits only for the next event, so
// a probe sees the stalls of the code under test and not the wait's own.
inline bool turnUntil(const std::function<bool()>& done, int ms)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    bool late = false;
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(ms);
    while (!(done && done()) && !late) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What was let go meanwhile is deleted here, as in a running loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !done || done();
}

// Turns the event loop for `ms`, sleeping only while no event waits.
inline void turnFor(int ms)
{
    turnUntil(nullptr, ms);
}

// The longest stall of an idle event loop over `ms`: the probe's own floor,
// the anchor of the stall benchmarks.
inline double idleStallMs(double ms)
{
    StallProbe probe;
    probe.start();
    turnFor(int(ms));
    return probe.stop();
}

} // namespace plumet::test
