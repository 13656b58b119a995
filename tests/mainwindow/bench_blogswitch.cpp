#include "Account.h"
#include "AccountController.h"
#include "Benchmark.h"
#include "BigStore.h"
#include "Blog.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "GuiWatchdog.h"
#include "NextPaint.h"
#include "RVEntriesView.h"
#include "RunningProgram.h"
#include "TreeViewAnchor.h"

#include <QFile>
#include <QTest>
#include <cstdio>

using namespace plumet::test;

// Switching the running program's main window between blogs of 10,000 posts
// each, as the user clicks their rows in the outline: from the click to the
// end of the entries table's first paint that lists the blog's rows, then
// the longest stall of the GUI thread until two seconds after the click
// (the rest of the blog read in the background, a list painted again, a blog
// left a while ago giving its records back). The program is the one users
// run (RunningProgram): the launch draft sits in the first blog, which so
// stays read, and the user goes back to it after each of the four others;
// each of those was last shown eight switches ago and has let go of its
// records. Against a QTreeView over a QStandardItemModel of the same rows
// (title, date) made from memory and shown; the two take turns.
class bench_BlogSwitch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void switchTenThousand();
    void cleanupTestCase();

private:
    static constexpr int BlogCount = 5;
    static constexpr int PerBlog = 10000;
    // Rounds of visits to every blog, the first one (its caches cold) not
    // counted: eight timed switches to the draft's blog and eight to others.
    static constexpr int Rounds = 3;
    // The goals, on the medians: a click repaints within a frame or two and
    // nothing after it holds the thread longer.
    static constexpr double RepaintGoalMs = 30;
    static constexpr double StallGoalMs = 30;

    struct Switch {
        double repaintMs;
        double stallMs;
    };
    Switch oursOnce(Blog* blog);

    std::unique_ptr<RunningProgram> m_program;
    TreeViewAnchor m_anchor{2, PerBlog}; // one blog's rows
};

void bench_BlogSwitch::initTestCase()
{
    QVERIFY(writeBigStore(BlogCount, PerBlog));
    // The first blog is selected at the start, and gets the launch draft.
    RunningProgram::selectRowAtStart(1);
    m_program = std::make_unique<RunningProgram>();
    QString problem;
    QVERIFY2(m_program->launch(&problem), qPrintable(problem));
    // The launch's own work settles.
    turnFor(4000);

    QVERIFY(m_anchor.show());
}

void bench_BlogSwitch::cleanupTestCase()
{
    m_anchor.hide();
    m_program.reset();
}

bench_BlogSwitch::Switch bench_BlogSwitch::oursOnce(Blog* blog)
{
    BlogController* window = m_program->window();
    EntryListModel* list = window->entryList();
    EntryArrayController* arranged = window->arrangedEntries();
    NextPaint paint(window->entriesView()->viewport());
    paint.start(
        [&] { return list->blogs() == QList<Blog*>{blog} && arranged->rowCount() >= PerBlog; });
    m_program->clickBlog(blog);
    if (!paint.wait(10000))
        qFatal("the list of \"%s\" did not paint", qPrintable(blog->title()));
    GuiWatchdog watchdog;
    watchdog.start();
    const double stall = watchdog.watchUntil(int(2000 - paint.ms()));
    if (stall >= StallGoalMs)
        std::printf("  %s: stalls %s\n", qPrintable(blog->title()),
                    qPrintable(watchdog.gapsText()));
    return {paint.ms(), stall};
}

void bench_BlogSwitch::switchTenThousand()
{
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    QCOMPARE(blogs.size(), BlogCount);
    Blog* draftBlog = blogs.first().get();
    QVERIFY(RunningProgram::launchDraft());
    QCOMPARE(RunningProgram::launchDraft()->entry()->parentBlog(), draftBlog);

    Comparison comparison;
    std::vector<double> stalls, draftRepaints, draftStalls;
    for (int round = 0; round < Rounds; ++round) {
        // Each of the others, and back to the draft's blog after each: the
        // draft's blog is timed as often as the others are.
        for (int other = 1; other < BlogCount; ++other) {
            for (Blog* blog : {blogs.at(other).get(), draftBlog}) {
                // Left eight switches ago: its records are given back by
                // now, but for the draft's blog.
                if (round > 0 && blog != draftBlog)
                    QVERIFY2(!blog->isLoaded(), qPrintable(blog->title()));
                const double anchor = m_anchor.once();
                const Switch ours = oursOnce(blog);
                std::printf("  round %d, %s: repaint %.1f ms, then the longest stall %.1f ms\n",
                            round, qPrintable(blog->title()), ours.repaintMs, ours.stallMs);
                if (round == 0)
                    continue;
                if (blog == draftBlog) {
                    draftRepaints.push_back(ours.repaintMs);
                    draftStalls.push_back(ours.stallMs);
                    continue;
                }
                comparison.anchor.runs.push_back(anchor);
                comparison.ours.runs.push_back(ours.repaintMs);
                stalls.push_back(ours.stallMs);
            }
        }
    }
    const Timings stall{stalls}, draftRepaint{draftRepaints}, draftStall{draftStalls};
    printComparison(
        "blog_switch_10k",
        QStringLiteral("a QStandardItemModel of the same 10,000 rows (title, date) made from "
                       "memory and shown in a QTreeView; ours: the click on a blog's row to the "
                       "end of the list's paint, in the running program"),
        comparison,
        QStringLiteral(" stall_ms=%1 stall_max_ms=%2 draft_blog_ms=%3 draft_blog_stall_ms=%4")
            .arg(stall.median(), 0, 'f', 2)
            .arg(*std::max_element(stalls.begin(), stalls.end()), 0, 'f', 2)
            .arg(draftRepaint.median(), 0, 'f', 2)
            .arg(draftStall.median(), 0, 'f', 2));
    QVERIFY2(
        comparison.ours.median() < RepaintGoalMs,
        qPrintable(QStringLiteral("a switch repainted in %1 ms").arg(comparison.ours.median())));
    QVERIFY2(stall.median() < StallGoalMs,
             qPrintable(QStringLiteral("a switch stalled %1 ms after").arg(stall.median())));
    // The blog that holds the launch draft is no slower than the others.
    QVERIFY2(draftRepaint.median() < RepaintGoalMs,
             qPrintable(
                 QStringLiteral("the draft's blog repainted in %1 ms").arg(draftRepaint.median())));
    QVERIFY2(draftStall.median() < StallGoalMs,
             qPrintable(
                 QStringLiteral("the draft's blog stalled %1 ms after").arg(draftStall.median())));
}

QTEST_MAIN(bench_BlogSwitch)
#include "bench_blogswitch.moc"
