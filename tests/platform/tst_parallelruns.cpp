#include "IdleClass.h"
#include "ParallelRuns.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// The loop's parts run once each on the threads kept for it, the caller's
// among them, and the call returns only when all are done; a loop asked for
// while another runs, or from within a part, still runs whole. Background
// work of the idle class steps aside while a loop runs, and nothing else
// ever waits in its place.
class tst_ParallelRuns : public QObject {
    Q_OBJECT
private slots:
    void everyPartOnceAndDoneOnReturn_data();
    void everyPartOnceAndDoneOnReturn();
    void partsShareThreads();
    void nestedAndConcurrentLoopsRunWhole();
    void idleWorkStepsAsideWhileALoopRuns();
    void stepAsideNeverHoldsTheLoopsOwnThreads();
};

using namespace plumet::test;

void tst_ParallelRuns::everyPartOnceAndDoneOnReturn_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("threads");
    QTest::newRow("none") << 0 << 8;
    QTest::newRow("one thread") << 100 << 1;
    QTest::newRow("fewer parts than threads") << 3 << 8;
    QTest::newRow("many parts") << 10000 << 8;
    QTest::newRow("more threads than allowed") << 500 << 64;
}

void tst_ParallelRuns::everyPartOnceAndDoneOnReturn()
{
    QFETCH(int, parts);
    QFETCH(int, threads);
    // Many loops one after the other: a helper late from one loop must not
    // take or miss a part of the next.
    for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<int>> calls(static_cast<size_t>(parts));
        ParallelRuns::run(parts, threads, [&](int part) {
            // Slow parts now and then, so that helpers are still in the
            // loop while others finish.
            if (part % 97 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            calls[size_t(part)]++;
        });
        for (int part = 0; part < parts; ++part)
            QCOMPARE(calls[size_t(part)].load(), 1);
    }
}

void tst_ParallelRuns::partsShareThreads()
{
    if (ParallelRuns::maxThreads() < 2)
        QSKIP("one core: every loop runs on its caller");
    // Parts that wait for one another can only end if they run side by side.
    std::atomic<int> arrived{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    ParallelRuns::run(2, 2, [&](int) {
        {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        ++arrived;
        QElapsedTimer clock;
        clock.start();
        while (arrived.load() < 2 && clock.elapsed() < 5000)
            std::this_thread::yield();
    });
    QCOMPARE(arrived.load(), 2);
    QCOMPARE(int(threads.size()), 2);
    QVERIFY(threads.count(std::this_thread::get_id()));
}

void tst_ParallelRuns::nestedAndConcurrentLoopsRunWhole()
{
    std::atomic<int> inner{0};
    ParallelRuns::run(16, 8, [&](int) { ParallelRuns::run(10, 8, [&](int) { ++inner; }); });
    QCOMPARE(inner.load(), 160);

    std::atomic<int> total{0};
    std::vector<std::jthread> callers;
    for (int caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&total] {
            for (int round = 0; round < 100; ++round)
                ParallelRuns::run(64, 8, [&total](int) { ++total; });
        });
    }
    callers.clear();
    QCOMPARE(total.load(), 4 * 100 * 64);
}

void tst_ParallelRuns::idleWorkStepsAsideWhileALoopRuns()
{
    if (ParallelRuns::maxThreads() < 2)
        QSKIP("one core: every loop runs on its caller");
    if (!idleClassAllowed())
        QSKIP("threads may not take the idle class here");
    // Background work taking small steps, and a loop of two slow parts.
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::jthread background([&] {
        if (!makeThisThreadIdle())
            return;
        while (!stop) {
            ParallelRuns::stepAside();
            ++steps;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    QTRY_VERIFY(steps.load() > 10);
    std::atomic<int> stepsInLoop{0};
    ParallelRuns::run(2, 2, [&](int) {
        const int before = steps.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stepsInLoop = std::max(stepsInLoop.load(), steps.load() - before);
    });
    // The step under way when the loop began may end; no other starts.
    QVERIFY2(stepsInLoop.load() <= 1, qPrintable(QString::number(stepsInLoop.load())));
    // And the work goes on once the loop is over.
    const int after = steps.load();
    QTRY_VERIFY(steps.load() > after + 10);

    // A thread of another class never waits, a loop or not.
    std::atomic<bool> inLoop{false};
    std::jthread looping([&] {
        ParallelRuns::run(2, 2, [&](int) {
            inLoop = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
    });
    QTRY_VERIFY(inLoop.load());
    QElapsedTimer clock;
    clock.start();
    ParallelRuns::stepAside();
    QVERIFY(clock.elapsed() < 200);
    stop = true;
}

void tst_ParallelRuns::stepAsideNeverHoldsTheLoopsOwnThreads()
{
    if (!idleClassAllowed())
        QSKIP("threads may not take the idle class here");
    // A loop made on a thread of the idle class, whose parts take steps of
    // background work: they run within the loop and must not wait for it.
    std::atomic<int> parts{0};
    std::atomic<bool> done{false};
    std::atomic<bool> idle{false};
    std::jthread caller([&] {
        idle = makeThisThreadIdle();
        ParallelRuns::run(16, 8, [&](int) {
            ParallelRuns::stepAside();
            ++parts;
        });
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    QVERIFY(idle.load());
    QCOMPARE(parts.load(), 16);
}

QTEST_GUILESS_MAIN(tst_ParallelRuns)
#include "tst_parallelruns.moc"
