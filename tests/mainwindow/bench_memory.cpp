#include "AccountArrayController.h"
#include "AccountList.h"
#include "Benchmark.h"
#include "BigStore.h"
#include "Blog.h"
#include "BlogController.h"
#include "ProcessMemory.h"
#include "RVEntriesView.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <cstring>

// What the main window holds after the user has looked at five blogs of
// 10,000 posts each, one after the other (a few seconds each), against a
// minimal Qt program showing 50,000 rows (title and date) in a QTreeView
// over a QStandardItemModel. Each side runs in a process of its own, made
// afresh for each run, and reports its resident size; the two take turns.
namespace {

constexpr int BlogCount = 5;
constexpr int PerBlog = 10000;
constexpr int Rounds = 3;
// How long the user looks at each blog, and at the last one before the
// size is taken.
constexpr int DwellMs = 4000;

void settle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void report()
{
    std::printf("rss %lld\n", qlonglong(plumet::test::statusKilobytes("VmRSS")));
    std::fflush(stdout);
}

int runOurs()
{
    AccountList accounts;
    accounts.loadAccounts(AccountList::defaultPath());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("memory.conf")));
    BlogController window(accounts, nullptr, &defaults);
    window.resize(900, 700);
    window.start();
    const QList<BlogPtr> blogs = accounts.accounts().first()->blogs();
    if (blogs.size() != BlogCount)
        return 2;
    for (const BlogPtr& blog : blogs) {
        window.outline()->select(blog.get());
        window.entriesView()->viewport()->repaint();
        settle(DwellMs);
    }
    report();
    return 0;
}

int runAnchor()
{
    QTreeView tree;
    tree.setUniformRowHeights(true);
    tree.setRootIsDecorated(false);
    auto* model = new QStandardItemModel(0, 2, &tree);
    model->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date")});
    const QDateTime now = QDateTime::currentDateTime();
    for (int b = 0; b < BlogCount; ++b) {
        for (int i = 0; i < PerBlog; ++i) {
            auto* date = new QStandardItem;
            date->setData(now.addSecs(-3600LL * 7 * i - b), Qt::DisplayRole);
            model->appendRow(
                {new QStandardItem(QStringLiteral("Post %1 of blog %2").arg(i).arg(b + 1)), date});
        }
    }
    tree.setModel(model);
    tree.resize(900, 700);
    tree.show();
    tree.viewport()->repaint();
    settle(DwellMs);
    report();
    return 0;
}

double childKilobytes(const char* mode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        qFatal("the %s process failed", mode);
    const QByteArray said = child.readAllStandardOutput().trimmed();
    if (!said.startsWith("rss "))
        qFatal("the %s process said \"%s\"", mode, said.constData());
    return said.mid(4).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--ours") == 0)
        return runOurs();
    if (argc > 1 && std::strcmp(argv[1], "--anchor") == 0)
        return runAnchor();

    if (!plumet::test::writeBigStore(BlogCount, PerBlog)) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }
    // Nothing is selected at the start: the first row is never restored.
    UserDefaults::sharedInstance().setValue(QStringLiteral("last_sel_acct"), 0);
    const plumet::test::Comparison comparison = plumet::test::interleaved(
        Rounds, [] { return childKilobytes("--ours") / 1024.0; },
        [] { return childKilobytes("--anchor") / 1024.0; });
    const plumet::test::Timings& ours = comparison.ours;
    const plumet::test::Timings& anchor = comparison.anchor;
    std::printf("memory_five_blogs_10k: %zu interleaved runs each, resident size\n",
                ours.runs.size());
    std::printf("  ours:   min %.1f MiB, median %.1f MiB (five blogs of 10,000 posts visited)\n",
                ours.min(), ours.median());
    std::printf("  anchor: min %.1f MiB, median %.1f MiB (a QTreeView over a QStandardItemModel "
                "of 50,000 rows)\n",
                anchor.min(), anchor.median());
    std::printf("RESULT memory_five_blogs_10k ours=%.1f anchor=%.1f ratio=%.2f ours_min=%.1f "
                "anchor_min=%.1f\n",
                ours.median(), anchor.median(), ours.median() / anchor.median(), ours.min(),
                anchor.min());
    std::fflush(stdout);
    return 0;
}
