#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

namespace plumet::test {

// Watches the GUI thread as a user feels it: from start(), the longest gap
// between two turns of its event loop, that is, the longest time anything
// held the thread. A precise timer due every millisecond notes when each of
// its ticks comes; a tick that comes late says how long the loop did not
// turn. Whatever runs the loop meanwhile (the program's own event loop, a
// test's turnFor or turnUntil, or a synchronous action such as a key sent
// by QTest) is watched alike: a click handled in one turn that takes 40 ms
// is a 40 ms gap.
//
// Benchmarks start it just before the user's action and watch for
// AfterActionMs after it, so that stalls of work the action leaves behind
// (the rest of a blog read in the background, a second repaint) count too.
class GuiWatchdog : public QObject {
public:
    // How long after an action its stalls are counted.
    static constexpr int AfterActionMs = 2000;
    // Gaps at least this long are listed (gaps()), to say where time went.
    static constexpr double ListedGapMs = 10.0;

    struct Gap {
        double atMs;     // when the thread stopped turning, since start()
        double lengthMs; // for how long, less the tick's own millisecond
    };

    GuiWatchdog();

    // Starts watching afresh.
    void start();
    // Stops watching; the longest gap, in milliseconds.
    double stop();
    bool isWatching() const { return m_timer.isActive(); }

    // Turns the event loop until `ms` after start() (sleeping only while no
    // event waits), then stops; the longest gap.
    double watchUntil(int ms = AfterActionMs);

    // The longest gap so far (up to now while watching), less the tick.
    double longestMs() const;
    // When the longest gap began, since start().
    double longestAtMs() const;
    // The gaps of ListedGapMs or more, in order.
    const std::vector<Gap>& gaps() const { return m_gaps; }
    // " at 12 ms: 31.2; at 840 ms: 14.0" for the gaps listed, for a report.
    QString gapsText() const;
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

private:
    void tick();
    void note(qint64 now);

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    std::vector<Gap> m_gaps;
};

} // namespace plumet::test
