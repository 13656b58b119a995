#include "GuiWatchdog.h"

#include "StallProbe.h"

#include <QStringList>
#include <algorithm>

namespace plumet::test {

namespace {

constexpr qint64 TickNs = 1'000'000;

} // namespace

GuiWatchdog::GuiWatchdog()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &GuiWatchdog::tick);
}

void GuiWatchdog::start()
{
    m_longest = 0;
    m_longestAt = 0;
    m_gaps.clear();
    m_clock.start();
    m_last = 0;
    m_timer.start();
}

void GuiWatchdog::note(qint64 now)
{
    const qint64 gap = now - m_last;
    if (gap > m_longest) {
        m_longest = gap;
        m_longestAt = m_last;
    }
    const double lengthMs = double(gap - TickNs) / 1e6;
    if (lengthMs >= ListedGapMs)
        m_gaps.push_back({double(m_last) / 1e6, lengthMs});
    m_last = now;
}

void GuiWatchdog::tick()
{
    note(m_clock.nsecsElapsed());
}

double GuiWatchdog::stop()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        note(m_clock.nsecsElapsed());
    }
    return longestMs();
}

double GuiWatchdog::watchUntil(int ms)
{
    const double left = double(ms) - elapsedMs();
    if (left > 0)
        turnFor(int(left + 0.5));
    return stop();
}

double GuiWatchdog::longestMs() const
{
    qint64 longest = m_longest;
    if (m_timer.isActive())
        longest = std::max(longest, m_clock.nsecsElapsed() - m_last);
    return std::max(0.0, double(longest - TickNs) / 1e6);
}

double GuiWatchdog::longestAtMs() const
{
    return double(m_longestAt) / 1e6;
}

QString GuiWatchdog::gapsText() const
{
    QStringList parts;
    for (const Gap& gap : m_gaps)
        parts
            << QStringLiteral("at %1 ms: %2").arg(gap.atMs, 0, 'f', 0).arg(gap.lengthMs, 0, 'f', 1);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral("; "));
}

} // namespace plumet::test
