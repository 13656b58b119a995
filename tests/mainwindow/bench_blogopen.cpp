#include "Account.h"
#include "AccountController.h"
#include "Benchmark.h"
#include "BigStore.h"
#include "Blog.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "EntryRelease.h"
#include "GuiWatchdog.h"
#include "NextPaint.h"
#include "ProcessMemory.h"
#include "RVEntriesView.h"
#include "RunningProgram.h"
#include "TreeViewAnchor.h"

#include <QTest>
#include <QThreadPool>
#include <cstdio>

using namespace plumet::test;

// Opening a blog of 50,000 posts in the running program, as the user clicks
// its row in the outline: from the click to the end of the entries table's
// first paint that lists its rows; then the longest stall of the GUI thread
// until two seconds after the click, or until the blog is read if that comes
// later; and the process's peak resident size from the click until the blog
// is read, against what the process holds once the blog is read and has
// settled (its long texts let go as they are after every load). The program
// is the one users run (RunningProgram), its launch draft in a small first
// blog shown at the start; between rounds the big blog is left until it has
// given its records back. Against a QTreeView over a QStandardItemModel of
// the same rows (title, date) made from memory and shown; the two take turns.
class bench_BlogOpen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openFiftyThousand();
    void cleanupTestCase();

private:
    static constexpr int Posts = 50000;
    static constexpr int Rounds = 3;
    // The goals, on the medians: nothing holds the thread longer than a
    // couple of frames, and reading the blog costs little beyond what it
    // holds afterwards.
    static constexpr double StallGoalMs = 30;
    static constexpr double PeakGoal = 1.3;

    struct Open {
        double repaintMs;
        double stallMs;
        double peakMiB;
        double restingMiB;
    };
    Open oursOnce();
    // Back to the small blog, until the big one has let go of its records.
    bool leave();

    std::unique_ptr<RunningProgram> m_program;
    Blog* m_small = nullptr;
    Blog* m_big = nullptr;
    TreeViewAnchor m_anchor{2, Posts}; // the big blog's rows
};

void bench_BlogOpen::initTestCase()
{
    QVERIFY(writeBigStore({10, Posts}));
    // The first blog is selected at the start, and gets the launch draft.
    RunningProgram::selectRowAtStart(1);
    m_program = std::make_unique<RunningProgram>();
    QString problem;
    QVERIFY2(m_program->launch(&problem), qPrintable(problem));
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    QCOMPARE(blogs.size(), 2);
    m_small = blogs.at(0).get();
    m_big = blogs.at(1).get();
    QVERIFY(!m_big->isLoaded());
    // The launch's own work settles.
    turnFor(4000);

    QVERIFY(m_anchor.show());
}

void bench_BlogOpen::cleanupTestCase()
{
    m_anchor.hide();
    m_program.reset();
}

bench_BlogOpen::Open bench_BlogOpen::oursOnce()
{
    BlogController* window = m_program->window();
    EntryListModel* list = window->entryList();
    EntryArrayController* arranged = window->arrangedEntries();
    QThreadPool::globalInstance()->waitForDone();
    if (!resetPeakMemory(true))
        qFatal("the peak resident size cannot be reset here");
    NextPaint paint(window->entriesView()->viewport());
    paint.start(
        [&] { return list->blogs() == QList<Blog*>{m_big} && arranged->rowCount() >= Posts; });
    m_program->clickBlog(m_big);
    if (!paint.wait(30000))
        qFatal("the list of the big blog did not paint");
    GuiWatchdog watchdog;
    watchdog.start();
    const double watchMs = GuiWatchdog::AfterActionMs - paint.ms();
    if (!turnUntil([&] { return watchdog.elapsedMs() >= watchMs && m_big->isLoaded(); }, 120000))
        qFatal("the big blog was not read");
    const double stall = watchdog.stop();
    if (stall >= StallGoalMs)
        std::printf("  stalls %s\n", qPrintable(watchdog.gapsText()));
    // Its long texts let go as after every load, and what they held given back.
    bool textsLetGo = false;
    const auto connection =
        connect(m_big, &Blog::textsReleased, this, [&textsLetGo] { textsLetGo = true; });
    if (!turnUntil([&] { return textsLetGo; }, 60000))
        qFatal("the big blog kept its texts");
    disconnect(connection);
    QThreadPool::globalInstance()->waitForDone();
    const double peak = double(statusKilobytes("VmHWM")) / 1024;
    const double resting = double(statusKilobytes("VmRSS")) / 1024;
    return {paint.ms(), stall, peak, resting};
}

bool bench_BlogOpen::leave()
{
    m_program->clickBlog(m_small);
    return turnUntil([this] { return !m_big->isLoaded() && EntryRelease::waiting() == 0; },
                     EntryListModel::unloadDelay() + 60000);
}

void bench_BlogOpen::openFiftyThousand()
{
    Comparison comparison;
    std::vector<double> stalls, peaks, restings, ratios;
    for (int round = 0; round < Rounds; ++round) {
        if (round > 0)
            QVERIFY2(leave(), "the big blog kept its records");
        comparison.anchor.runs.push_back(m_anchor.once());
        // Its rows are not counted in our peak.
        m_anchor.clear();
        const Open ours = oursOnce();
        std::printf("  round %d: repaint %.1f ms, then the longest stall %.1f ms; peak %.0f MiB, "
                    "at rest %.0f MiB\n",
                    round, ours.repaintMs, ours.stallMs, ours.peakMiB, ours.restingMiB);
        comparison.ours.runs.push_back(ours.repaintMs);
        stalls.push_back(ours.stallMs);
        peaks.push_back(ours.peakMiB);
        restings.push_back(ours.restingMiB);
        ratios.push_back(ours.peakMiB / ours.restingMiB);
    }
    const Timings stall{stalls}, peak{peaks}, resting{restings}, ratio{ratios};
    printComparison(
        "blog_open_50k",
        QStringLiteral("a QStandardItemModel of the same 50,000 rows (title, date) made from "
                       "memory and shown in a QTreeView; ours: the click on the blog's row to the "
                       "end of the list's paint, in the running program"),
        comparison,
        QStringLiteral(" stall_ms=%1 stall_max_ms=%2 peak_mib=%3 resting_mib=%4 peak_ratio=%5")
            .arg(stall.median(), 0, 'f', 2)
            .arg(*std::max_element(stalls.begin(), stalls.end()), 0, 'f', 2)
            .arg(peak.median(), 0, 'f', 0)
            .arg(resting.median(), 0, 'f', 0)
            .arg(ratio.median(), 0, 'f', 2));
    QVERIFY2(stall.median() < StallGoalMs,
             qPrintable(QStringLiteral("opening the blog stalled %1 ms").arg(stall.median())));
    QVERIFY2(ratio.median() <= PeakGoal,
             qPrintable(QStringLiteral("opening the blog peaked at %1 times its resting size")
                            .arg(ratio.median())));
}

QTEST_MAIN(bench_BlogOpen)
#include "bench_blogopen.moc"
