#include "Account.h"
#include "Benchmark.h"
#include "BigStore.h"
#include "Blog.h"
#include "EntryListModel.h"
#include "ProcessMemory.h"
#include "RunningProgram.h"

#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstring>

using namespace plumet::test;

// What the running program holds after its user has looked at five blogs of
// 10,000 posts each, one after the other, clicking their rows in the outline
// and reading each for a few seconds; then again, for a second round. The
// program is the one users run (RunningProgram: the bundles, the factory
// settings, the launch draft with its rich editor in the first blog, which
// is shown at the start and last). The anchor (bench_memory_anchor) is a
// minimal Qt program showing the same 50,000 rows (title and date) in a
// QTreeView over a QStandardItemModel and one QWebEngineView with an
// editable page. Each side runs in a process of its own, made afresh for
// each run, and reports its resident size; the two take turns.
//
// The size counted is that of the process and of the web engine's helper
// processes it started, summed, on both sides alike: the editor's page, its
// scripts and its spelling live in the engine's render process, and what
// our editor makes the engine hold is memory the user's machine gives the
// program as surely as our own records are.
class bench_Memory : public QObject {
    Q_OBJECT
public:
    static int runOurs();

private slots:
    void fiveBlogs();

private:
    static constexpr int BlogCount = 5;
    static constexpr int PerBlog = 10000;
    static constexpr int Runs = 3;
    // How long the user reads each blog; a blog left this long ago has
    // given back its records by the time the size is taken.
    static constexpr int DwellMs = 4000;
    // The goal on the medians, and what a second round may add to the first.
    static constexpr double RatioGoal = 2.5;
    static constexpr double GrowthGoalPct = 5.0;

    // What one child reported: for each round, "rss <kB> main <kB> kept <n>
    // [<title>…]", the kept ones being the blogs left a while ago that still
    // hold their records.
    struct Sizes {
        double mib[2] = {0, 0};
        double mainMib[2] = {0, 0};
        QString kept[2];
    };
    static Sizes runChild(const QString& program, const QStringList& arguments, int rounds);
};

int bench_Memory::runOurs()
{
    // The first blog is shown at the start, and gets the launch draft.
    RunningProgram::selectRowAtStart(1);
    RunningProgram program;
    QString problem;
    if (!program.launch(&problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    turnFor(DwellMs);
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    if (blogs.size() != BlogCount) {
        std::fprintf(stderr, "the store has %lld blogs\n", qlonglong(blogs.size()));
        return 1;
    }
    EntryListModel* list = program.window()->entryList();
    for (int round = 0; round < 2; ++round) {
        // The second blog first, the first (the draft's) last.
        for (int b = 1; b <= BlogCount; ++b) {
            Blog* blog = blogs.at(b % BlogCount).get();
            program.clickBlog(blog);
            if (!turnUntil([&] { return list->blogs() == QList<Blog*>{blog}; }, 10000)) {
                std::fprintf(stderr, "\"%s\" did not show\n", qPrintable(blog->title()));
                return 1;
            }
            turnFor(DwellMs);
        }
        // Every blog but the one shown was left at least a dwell ago.
        QStringList kept;
        for (const BlogPtr& blog : blogs) {
            if (blog != blogs.first() && blog->isLoaded())
                kept << blog->title();
        }
        std::printf("rss %lld main %lld kept %lld %s\n", qlonglong(treeResidentKilobytes()),
                    qlonglong(statusKilobytes("VmRSS")), qlonglong(kept.size()),
                    qPrintable(kept.join(QLatin1String(", "))));
        std::fflush(stdout);
    }
    return 0;
}

bench_Memory::Sizes bench_Memory::runChild(const QString& program, const QStringList& arguments,
                                           int rounds)
{
    Sizes sizes;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != rounds)
        qFatal("%s said %lld lines", qPrintable(program), qlonglong(lines.size()));
    for (int round = 0; round < rounds; ++round) {
        const QList<QByteArray> words = lines.at(round).split(' ');
        if (words.size() < 4 || words.at(0) != "rss" || words.at(2) != "main")
            qFatal("%s said \"%s\"", qPrintable(program), lines.at(round).constData());
        sizes.mib[round] = words.at(1).toDouble() / 1024.0;
        sizes.mainMib[round] = words.at(3).toDouble() / 1024.0;
        if (words.size() > 5 && words.at(5) != "0")
            sizes.kept[round] = QString::fromUtf8(lines.at(round).split(' ').mid(6).join(' '));
    }
    return sizes;
}

void bench_Memory::fiveBlogs()
{
    QVERIFY(writeBigStore(BlogCount, PerBlog));
    const QString anchorProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_memory_anchor");
    std::vector<Sizes> ours;
    std::vector<double> round2, oursMain, anchorMain;
    const Comparison comparison = interleaved(
        Runs,
        [&] {
            ours.push_back(
                runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--ours")}, 2));
            const Sizes& sizes = ours.back();
            std::printf("  ours: %.1f MiB after the first round (%.1f MiB in the process alone), "
                        "%.1f MiB after the second\n",
                        sizes.mib[0], sizes.mainMib[0], sizes.mib[1]);
            round2.push_back(sizes.mib[1]);
            oursMain.push_back(sizes.mainMib[0]);
            return sizes.mib[0];
        },
        [&] {
            const Sizes sizes = runChild(anchorProgram, {}, 1);
            std::printf("  anchor: %.1f MiB (%.1f MiB in the process alone)\n", sizes.mib[0],
                        sizes.mainMib[0]);
            anchorMain.push_back(sizes.mainMib[0]);
            return sizes.mib[0];
        });
    const Timings second{round2}, ourMain{oursMain}, theirMain{anchorMain};
    const double growth = (second.median() / comparison.ours.median() - 1.0) * 100.0;
    printComparison(
        "memory_five_blogs_10k",
        QStringLiteral("a minimal Qt program showing the same 50,000 rows in a QTreeView over a "
                       "QStandardItemModel and an editable page in a QWebEngineView; MiB "
                       "resident in the process and its web engine helpers, summed; ours: the "
                       "running program after visiting five blogs of 10,000 posts"),
        comparison,
        QStringLiteral(" round2_mib=%1 growth_pct=%2 ours_main_mib=%3 anchor_main_mib=%4")
            .arg(second.median(), 0, 'f', 1)
            .arg(growth, 0, 'f', 1)
            .arg(ourMain.median(), 0, 'f', 1)
            .arg(theirMain.median(), 0, 'f', 1),
        "MiB");

    // A blog not shown for a while has given its records back; the list
    // shows it again from its light index.
    for (const Sizes& sizes : ours) {
        for (int round = 0; round < 2; ++round)
            QVERIFY2(sizes.kept[round].isEmpty(),
                     qPrintable(QStringLiteral("after round %1 these blogs, left at least %2 ms "
                                               "ago, still held their records: %3")
                                    .arg(round + 1)
                                    .arg(DwellMs)
                                    .arg(sizes.kept[round])));
    }
    const double ratio = comparison.ours.median() / comparison.anchor.median();
    QVERIFY2(ratio <= RatioGoal,
             qPrintable(QStringLiteral("the program held %1 times the anchor's size (%2 MiB "
                                       "against %3 MiB)")
                            .arg(ratio, 0, 'f', 2)
                            .arg(comparison.ours.median(), 0, 'f', 1)
                            .arg(comparison.anchor.median(), 0, 'f', 1)));
    QVERIFY2(growth <= GrowthGoalPct,
             qPrintable(QStringLiteral("a second round of visits added %1 % (%2 MiB after it, "
                                       "%3 MiB after the first)")
                            .arg(growth, 0, 'f', 1)
                            .arg(second.median(), 0, 'f', 1)
                            .arg(comparison.ours.median(), 0, 'f', 1)));
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--ours") == 0)
        return bench_Memory::runOurs();
    // Each run of ours takes a minute or more, the dwells alone 50 s.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1150000");
    bench_Memory test;
    return QTest::qExec(&test, argc, argv);
}

#include "bench_memory.moc"
