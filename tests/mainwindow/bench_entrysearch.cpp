#include "Benchmark.h"
#include "Blog.h"
#include "EntriesPane.h"
#include "Entry.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "RVEntriesView.h"
#include "UserDefaults.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <numeric>

// Searching the entries table of a blog of 10,000 and of 50,000 entries as a
// user does: the word typed key by key, two Backspaces, the field cleared, a
// word pasted, the field cleared again; each key timed on its own, from the
// key to the redrawn table. The anchor does the same searches the fastest
// simple way: the texts lower-cased beforehand (not timed), each key a
// substring test over the entries the last key kept when it narrows, over all
// of them otherwise. Ours and the anchor take turns; the rows must agree at
// every key.
class bench_EntrySearch : public QObject {
    Q_OBJECT
private slots:
    void searchTenThousand();
    void searchFiftyThousand();

private:
    static constexpr int Rounds = 9;

    struct Step {
        const char* label;
        QString text; // the search text after the key
    };
    // The lower-cased fields the "All" mode searches, one entry's.
    struct Lowered {
        QString title, body, extended, summary, keywords;
    };

    void run(int entryCount, const char* name);
    void build(int entryCount);
    void tearDown();
    // One pass over the steps; the milliseconds of each key.
    std::vector<double> oursOnce();
    std::vector<double> anchorOnce();
    void doStep(QLineEdit* field, int step);

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Blog> m_blog;
    std::unique_ptr<EntryListModel> m_entries;
    std::unique_ptr<EntriesPane> m_pane;
    std::vector<Lowered> m_lowered;
    std::vector<Step> m_steps;
    std::vector<int> m_oursCounts, m_anchorCounts;
};

namespace {

const QString pasted = QStringLiteral("herons");

} // namespace

void bench_EntrySearch::build(int entryCount)
{
    const QStringList words{"the",    "morning", "bread",  "river",   "walk",  "market", "notes",
                            "winter", "seeds",   "light",  "kitchen", "paper", "diary",  "again",
                            "spring", "soup",    "herons", "bridge",  "dusk",  "apples", "rows"};
    QRandomGenerator random(2024);
    QList<EntryPtr> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        QString body;
        // About 1.5 KB of paragraphs; one entry in twenty mentions the garden.
        for (int p = 0; p < 6; ++p) {
            body += QStringLiteral("<p>");
            for (int w = 0; w < 40; ++w)
                body += words[random.bounded(int(words.size()))] + QLatin1Char(' ');
            body += QStringLiteral("</p>\n");
        }
        if (i % 20 == 0)
            body += QStringLiteral("<p>Planted the Garden today.</p>");
        EntryPtr entry = Entry::create();
        entry->setTitle(QStringLiteral("%1 %2 no. %3")
                            .arg(words[random.bounded(int(words.size()))],
                                 words[random.bounded(int(words.size()))])
                            .arg(i));
        entry->setBody(body);
        entry->setKeywords(words[random.bounded(int(words.size()))]);
        entry->setEntryDate(QDateTime::currentDateTime().addSecs(-60 * i));
        entries.append(entry);
        m_lowered.push_back({entry->title().toLower(), entry->body().toLower(),
                             entry->extended().toLower(), entry->summary().toLower(),
                             entry->keywords().toLower()});
    }
    m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("bench.conf")));
    m_blog = std::make_unique<Blog>();
    m_blog->setEntries(entries);
    m_entries = std::make_unique<EntryListModel>();
    m_pane = std::make_unique<EntriesPane>(m_entries.get(), nullptr, m_defaults.get());
    m_entries->setBlogs({m_blog.get()});
    m_pane->resize(700, 600);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QCOMPARE(m_pane->arranged()->rowCount(), entryCount);
    // The list's texts are indexed off the GUI thread once it is shown; the
    // keys are timed once that is done.
    QElapsedTimer indexing;
    indexing.start();
    while (!m_pane->arranged()->isSearchIndexed() && indexing.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QVERIFY(m_pane->arranged()->isSearchIndexed());
    std::printf("%d entries indexed in %lld ms\n", entryCount, qlonglong(indexing.elapsed()));

    m_steps.clear();
    const QString word = QStringLiteral("garden");
    for (qsizetype typed = 1; typed <= word.size(); ++typed)
        m_steps.push_back({typed == 1 ? "first key" : "narrowing key", word.left(typed)});
    m_steps.push_back({"Backspace", word.left(word.size() - 1)});
    m_steps.push_back({"Backspace", word.left(word.size() - 2)});
    m_steps.push_back({"clear", QString()});
    m_steps.push_back({"paste of a word", pasted});
    m_steps.push_back({"clear", QString()});
}

void bench_EntrySearch::tearDown()
{
    m_pane.reset();
    m_entries.reset();
    m_blog.reset();
    m_lowered.clear();
}

void bench_EntrySearch::doStep(QLineEdit* field, int step)
{
    const QString& label = QString::fromLatin1(m_steps[size_t(step)].label);
    if (label == QLatin1String("Backspace")) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (label == QLatin1String("clear")) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
    } else if (label == QLatin1String("paste of a word")) {
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClick(field, m_steps[size_t(step)].text.back().toLatin1());
    }
}

std::vector<double> bench_EntrySearch::oursOnce()
{
    QLineEdit* field = m_pane->searchField();
    field->clear();
    QGuiApplication::clipboard()->setText(pasted);
    QCoreApplication::processEvents();
    RVEntriesView* view = m_pane->view();
    std::vector<double> times;
    m_oursCounts.clear();
    for (int step = 0; step < int(m_steps.size()); ++step) {
        times.push_back(plumet::test::millisecondsOf([&] {
            doStep(field, step);
            view->viewport()->repaint();
        }));
        if (field->text() != m_steps[size_t(step)].text)
            qFatal("the field reads \"%s\"", qPrintable(field->text()));
        m_oursCounts.push_back(m_pane->arranged()->rowCount());
    }
    return times;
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
        times.push_back(plumet::test::millisecondsOf([&] {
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

void bench_EntrySearch::run(int entryCount, const char* name)
{
    build(entryCount);
    // One turn each before the clock counts: the first search of a list
    // is no different from the others, but the caches are.
    oursOnce();
    anchorOnce();
    if (m_oursCounts != m_anchorCounts)
        qFatal("the table and the loop kept different entries");

    std::vector<std::vector<double>> oursKeys(m_steps.size()), anchorKeys(m_steps.size());
    const auto perKey = [&](std::vector<double> times, std::vector<std::vector<double>>& into) {
        for (size_t i = 0; i < times.size(); ++i)
            into[i].push_back(times[i]);
        double sum = 0;
        for (const double t : times)
            sum += t;
        return sum / double(times.size());
    };
    const plumet::test::Comparison comparison = plumet::test::interleaved(
        Rounds,
        [&] {
            const double mean = perKey(oursOnce(), oursKeys);
            if (m_oursCounts != m_anchorCounts)
                qFatal("the table and the loop kept different entries");
            return mean;
        },
        [&] { return perKey(anchorOnce(), anchorKeys); });

    std::printf("%s: %d entries, keys one by one (median ms over %d rounds; rows kept)\n", name,
                entryCount, Rounds);
    double worstOurs = 0, worstAnchor = 0;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        plumet::test::Timings ours{oursKeys[i]}, anchor{anchorKeys[i]};
        worstOurs = std::max(worstOurs, ours.median());
        worstAnchor = std::max(worstAnchor, anchor.median());
        std::printf("  %-16s %-8s ours %7.2f  anchor %7.2f  (%d rows)\n", m_steps[i].label,
                    qPrintable(QLatin1Char('"') + m_steps[i].text + QLatin1Char('"')),
                    ours.median(), anchor.median(), m_oursCounts[i]);
    }
    std::printf("  worst key: ours %.2f ms, anchor %.2f ms\n", worstOurs, worstAnchor);
    plumet::test::printComparison(
        name,
        QStringLiteral("the texts lower-cased beforehand, each key a substring test over the "
                       "entries the last key kept when it narrows, over all otherwise; mean "
                       "per key"),
        comparison,
        QStringLiteral(" worst_key_ms=%1 anchor_worst_key_ms=%2")
            .arg(worstOurs, 0, 'f', 2)
            .arg(worstAnchor, 0, 'f', 2));
    tearDown();
}

void bench_EntrySearch::searchTenThousand()
{
    run(10000, "entries_search_10k");
}

void bench_EntrySearch::searchFiftyThousand()
{
    run(50000, "entries_search_50k");
}

QTEST_MAIN(bench_EntrySearch)
#include "bench_entrysearch.moc"
