#include "Account.h"
#include "AccountController.h"
#include "Benchmark.h"
#include "BigStore.h"
#include "Blog.h"
#include "EntriesPane.h"
#include "Entry.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "GuiWatchdog.h"
#include "NextPaint.h"
#include "RVEntriesView.h"
#include "RunningProgram.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace plumet::test;

// Searching the running program's entries table in a blog of 10,000 and of
// 50,000 posts as a user does: the blog just opened (its search index not
// made yet), a word every post holds typed key by key into the search field,
// two Backspaces, the field cleared, a rare text pasted, the field cleared
// again. Each key is timed from the key to the end of the table's paint that
// shows the rows it keeps, then the longest stall of the GUI thread in the
// two seconds after the last key. Each round opens the blog afresh (another
// blog shown in between). The anchor does the same searches the fastest
// simple way: the texts lower-cased beforehand (not timed), each key a
// substring test over the entries the last key kept when it narrows, over
// all of them otherwise. Ours and the anchor take turns; the rows must
// agree at every key.
class bench_EntrySearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void searchTenThousand();
    void searchFiftyThousand();
    void cleanupTestCase();

private:
    // Counted rounds, after one that is not.
    static constexpr int Rounds = 5;
    // Every key, worst of the rounds, to the repaint; the stall after.
    static constexpr double KeyGoalMs = 10;
    static constexpr double StallGoalMs = 30;

    struct Step {
        const char* label;
        QString text; // the search text after the key
    };
    // The lower-cased fields the "All" mode searches, one entry's.
    struct Lowered {
        QString title, body, extended, summary, keywords;
    };
    struct Round {
        std::vector<double> keys;
        double stallMs = 0;
        int keysBeforeIndex = 0;
    };

    void run(int blogIndex, const char* name);
    void openBlog(Blog* blog, int rows);
    Round oursOnce(Blog* blog);
    std::vector<double> anchorOnce();
    void doStep(QLineEdit* field, int step);

    std::unique_ptr<RunningProgram> m_program;
    std::vector<Lowered> m_lowered;
    std::vector<Step> m_steps;
    std::vector<int> m_anchorCounts;
};

namespace {

// The blogs: a small one shown at the start (the launch draft's), then the
// two searched.
const std::vector<int> blogSizes{200, 10000, 50000};
const QString pasted = QStringLiteral("Post 4999");

} // namespace

void bench_EntrySearch::initTestCase()
{
    QVERIFY(writeBigStore(blogSizes));
    RunningProgram::selectRowAtStart(1);
    m_program = std::make_unique<RunningProgram>();
    QString problem;
    QVERIFY2(m_program->launch(&problem), qPrintable(problem));
    turnFor(3000);

    // Every post holds "garden" (a word of every paragraph's vocabulary)
    // and its titles "post".
    const QString word = QStringLiteral("garden");
    for (qsizetype typed = 1; typed <= word.size(); ++typed)
        m_steps.push_back({typed == 1 ? "first key" : "narrowing key", word.left(typed)});
    m_steps.push_back({"Backspace", word.left(word.size() - 1)});
    m_steps.push_back({"Backspace", word.left(word.size() - 2)});
    m_steps.push_back({"clear", QString()});
    m_steps.push_back({"paste", pasted});
    m_steps.push_back({"clear", QString()});
}

void bench_EntrySearch::cleanupTestCase()
{
    m_program.reset();
}

// Clicks the blog's row and waits until its list shows its entries read
// (`rows` of them at least: the launch draft may be one more).
void bench_EntrySearch::openBlog(Blog* blog, int rows)
{
    BlogController* window = m_program->window();
    EntryListModel* list = window->entryList();
    m_program->clickBlog(blog);
    const bool shown = turnUntil(
        [&] {
            const int listed = list->rowCount();
            return list->blogs() == QList<Blog*>{blog} && listed >= rows && blog->isLoaded() &&
                   list->entryAt(0) && list->entryAt(listed - 1) &&
                   window->arrangedEntries()->rowCount() == listed;
        },
        120000);
    if (!shown)
        qFatal("\"%s\" did not show its entries", qPrintable(blog->title()));
}

void bench_EntrySearch::doStep(QLineEdit* field, int step)
{
    const QString label = QString::fromLatin1(m_steps[size_t(step)].label);
    if (label == QLatin1String("Backspace")) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (label == QLatin1String("clear")) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
    } else if (label == QLatin1String("paste")) {
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClick(field, m_steps[size_t(step)].text.back().toLatin1());
    }
}

bench_EntrySearch::Round bench_EntrySearch::oursOnce(Blog* blog)
{
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    // Another blog in between, until this one has let go of its entries:
    // it opens afresh, read again, its texts not indexed.
    openBlog(blogs.first().get(), blogSizes.front());
    if (!turnUntil([blog] { return !blog->isLoaded(); }, 60000))
        qFatal("\"%s\" kept its entries", qPrintable(blog->title()));
    openBlog(blog, int(m_lowered.size()));

    BlogController* window = m_program->window();
    EntryArrayController* arranged = window->arrangedEntries();
    QLineEdit* field = window->entriesPane()->searchField();
    QGuiApplication::clipboard()->setText(pasted);
    window->activateWindow();
    field->setFocus();
    // The keys typed before the blog's texts were indexed.
    bool indexed = false;
    const QMetaObject::Connection watch = QObject::connect(
        arranged, &EntryArrayController::searchIndexed, [&indexed] { indexed = true; });
    QWidget* viewport = window->entriesView()->viewport();
    Round round;
    for (int step = 0; step < int(m_steps.size()); ++step) {
        NextPaint paint(viewport);
        const int expected = m_anchorCounts[size_t(step)];
        paint.start([&] { return arranged->rowCount() == expected; });
        doStep(field, step);
        // A key that keeps the same rows changes nothing to paint: the
        // paint that follows it shows the answer all the same.
        viewport->update();
        if (!paint.wait(10000))
            qFatal("after \"%s\" the table kept %d rows, not %d", qPrintable(field->text()),
                   arranged->rowCount(), expected);
        if (field->text() != m_steps[size_t(step)].text)
            qFatal("the field reads \"%s\"", qPrintable(field->text()));
        round.keys.push_back(paint.ms());
        round.keysBeforeIndex += indexed ? 0 : 1;
    }
    QObject::disconnect(watch);
    GuiWatchdog watchdog;
    watchdog.start();
    round.stallMs = watchdog.watchUntil();
    if (round.stallMs >= StallGoalMs)
        std::printf("  stalls after the last key:%s\n", qPrintable(watchdog.gapsText()));
    return round;
}

std::vector<double> bench_EntrySearch::anchorOnce()
{
    const auto has = [](const Lowered& texts, const QString& needle) {
        return texts.title.contains(needle) || texts.body.contains(needle) ||
               texts.extended.contains(needle) || texts.summary.contains(needle) ||
               texts.keywords.contains(needle);
    };
    std::vector<double> times;
    m_anchorCounts.clear();
    std::vector<int> kept(m_lowered.size());
    std::iota(kept.begin(), kept.end(), 0);
    QString last;
    for (const Step& step : m_steps) {
        times.push_back(millisecondsOf([&] {
            const QString needle = step.text.toLower();
            if (needle.isEmpty()) {
                kept.resize(m_lowered.size());
                std::iota(kept.begin(), kept.end(), 0);
            } else if (!last.isEmpty() && needle.contains(last)) {
                std::erase_if(kept, [&](int row) { return !has(m_lowered[size_t(row)], needle); });
            } else {
                kept.clear();
                for (int row = 0; row < int(m_lowered.size()); ++row) {
                    if (has(m_lowered[size_t(row)], needle))
                        kept.push_back(row);
                }
            }
            last = needle;
        }));
        m_anchorCounts.push_back(int(kept.size()));
    }
    return times;
}

void bench_EntrySearch::run(int blogIndex, const char* name)
{
    const QList<BlogPtr> blogs = AccountController::sharedInstance().accounts().first()->blogs();
    Blog* blog = blogs.at(blogIndex).get();
    const int entryCount = blogSizes[size_t(blogIndex)];
    // The anchor's texts, from the entries as the program reads them.
    openBlog(blog, entryCount);
    m_lowered.clear();
    for (const EntryPtr& entry : blog->entries())
        m_lowered.push_back({entry->title().toLower(), entry->body().toLower(),
                             entry->extended().toLower(), entry->summary().toLower(),
                             entry->keywords().toLower()});
    QCOMPARE(int(m_lowered.size()), entryCount);
    anchorOnce();

    std::vector<std::vector<double>> oursKeys(m_steps.size()), anchorKeys(m_steps.size());
    std::vector<double> worstOfRound, stalls;
    const auto mean = [](const std::vector<double>& times) {
        return std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    };
    // The first turn each is not counted: the first search of a blog is
    // no different from the others, but the caches are.
    oursOnce(blog);
    const Comparison comparison = interleaved(
        Rounds,
        [&] {
            const Round round = oursOnce(blog);
            std::printf("  round: worst key %.2f ms, %d of %d keys before the index, stall "
                        "after %.2f ms\n",
                        *std::max_element(round.keys.begin(), round.keys.end()),
                        round.keysBeforeIndex, int(round.keys.size()), round.stallMs);
            for (size_t i = 0; i < round.keys.size(); ++i)
                oursKeys[i].push_back(round.keys[i]);
            worstOfRound.push_back(*std::max_element(round.keys.begin(), round.keys.end()));
            stalls.push_back(round.stallMs);
            return mean(round.keys);
        },
        [&] {
            const std::vector<double> times = anchorOnce();
            for (size_t i = 0; i < times.size(); ++i)
                anchorKeys[i].push_back(times[i]);
            return mean(times);
        });

    std::printf("%s: %d entries, keys one by one (median and worst ms over %d rounds; rows kept)\n",
                name, entryCount, Rounds);
    double worstAnchor = 0;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const Timings ours{oursKeys[i]}, anchor{anchorKeys[i]};
        worstAnchor = std::max(worstAnchor, anchor.median());
        std::printf("  %-14s %-11s ours %7.2f (worst %7.2f)  anchor %7.2f  (%d rows)\n",
                    m_steps[i].label,
                    qPrintable(QLatin1Char('"') + m_steps[i].text + QLatin1Char('"')),
                    ours.median(), *std::max_element(oursKeys[i].begin(), oursKeys[i].end()),
                    anchor.median(), m_anchorCounts[i]);
    }
    const double worstKey = *std::max_element(worstOfRound.begin(), worstOfRound.end());
    const Timings stall{stalls};
    std::printf("  worst key: ours %.2f ms, anchor %.2f ms (median of its keys)\n", worstKey,
                worstAnchor);
    printComparison(
        name,
        QStringLiteral("the texts lower-cased beforehand, each key a substring test over the "
                       "entries the last key kept when it narrows, over all otherwise; ours: "
                       "the key to the end of the table's paint, in the running program; mean "
                       "per key"),
        comparison,
        QStringLiteral(" worst_key_ms=%1 anchor_worst_key_ms=%2 median_worst_key_ms=%3 "
                       "stall_ms=%4")
            .arg(worstKey, 0, 'f', 2)
            .arg(worstAnchor, 0, 'f', 2)
            .arg(Timings{worstOfRound}.median(), 0, 'f', 2)
            .arg(stall.median(), 0, 'f', 2));
    QVERIFY2(worstKey < KeyGoalMs,
             qPrintable(QStringLiteral("a key took %1 ms to the repaint").arg(worstKey)));
    QVERIFY2(
        stall.median() < StallGoalMs,
        qPrintable(
            QStringLiteral("the search stalled %1 ms after its last key").arg(stall.median())));
}

void bench_EntrySearch::searchTenThousand()
{
    run(1, "entries_search_10k");
}

void bench_EntrySearch::searchFiftyThousand()
{
    run(2, "entries_search_50k");
}

QTEST_MAIN(bench_EntrySearch)
#include "bench_entrysearch.moc"
