#include "AccountArrayController.h"
#include "AccountList.h"
#include "Benchmark.h"
#include "BigStore.h"
#include "Blog.h"
#include "BlogController.h"
#include "EntryArrayController.h"
#include "RVEntriesView.h"
#include "UserDefaults.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>

// Switching the main window from one blog to another of 10,000 posts that
// has not been shown since the start: from the click on its row to the
// entries table repainted with its rows, in a window made afresh from the
// stored accounts for each run. Against a QTreeView over a
// QStandardItemModel of the same rows (title and date) made and shown,
// the rows at hand in memory; the two take turns.
class bench_BlogSwitch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void switchTenThousand();

private:
    static constexpr int PerBlog = 10000;
    static constexpr int Rounds = 9;

    double oursOnce();
    double anchorOnce();

    QTemporaryDir m_dir;
    // The rows as the table lists them after the switch, for the anchor.
    std::vector<std::pair<QString, QDateTime>> m_rows;
    std::unique_ptr<QTreeView> m_tree;
    std::unique_ptr<QStandardItemModel> m_model;
};

void bench_BlogSwitch::initTestCase()
{
    QVERIFY(plumet::test::writeBigStore(2, PerBlog));
    // Nothing is selected at the start: the first row is never restored.
    UserDefaults::sharedInstance().setValue(QStringLiteral("last_sel_acct"), 0);

    AccountList accounts;
    accounts.loadAccounts(AccountList::defaultPath());
    Blog& second = *accounts.accounts().first()->blogs().at(1);
    std::vector<EntryPtr> entries;
    for (const EntryPtr& entry : second.entries())
        entries.push_back(entry);
    // The table's order: newest first.
    std::sort(entries.begin(), entries.end(),
              [](const EntryPtr& a, const EntryPtr& b) { return a->entryDate() > b->entryDate(); });
    for (const EntryPtr& entry : entries)
        m_rows.emplace_back(entry->title(), entry->entryDate());

    m_tree = std::make_unique<QTreeView>();
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(false);
    m_tree->resize(700, 600);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
}

double bench_BlogSwitch::oursOnce()
{
    AccountList accounts;
    accounts.loadAccounts(AccountList::defaultPath());
    const QList<BlogPtr> blogs = accounts.accounts().first()->blogs();
    // Fresh settings: the window remembers the row it showed last.
    const QString settings = m_dir.filePath(QStringLiteral("switch.conf"));
    QFile::remove(settings);
    UserDefaults defaults(settings);
    BlogController window(accounts, nullptr, &defaults);
    window.resize(900, 700);
    window.start();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the main window did not show");
    window.outline()->select(blogs.at(0).get());
    blogs.at(0)->entries();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    RVEntriesView* view = window.entriesView();
    const double ms = plumet::test::millisecondsOf([&] {
        window.outline()->select(blogs.at(1).get());
        view->viewport()->repaint();
    });
    EntryArrayController* arranged = window.arrangedEntries();
    if (arranged->rowCount() != PerBlog)
        qFatal("the table lists %d rows", arranged->rowCount());
    const QModelIndex first = arranged->index(0, 0);
    if (arranged->data(first).toString() != m_rows.front().first)
        qFatal("the table starts with \"%s\"", qPrintable(arranged->data(first).toString()));
    return ms;
}

double bench_BlogSwitch::anchorOnce()
{
    m_tree->setModel(nullptr);
    m_model.reset();
    QCoreApplication::processEvents();
    return plumet::test::millisecondsOf([&] {
        auto model = std::make_unique<QStandardItemModel>(0, 2);
        model->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date")});
        for (const auto& [title, date] : m_rows) {
            auto* dateItem = new QStandardItem;
            dateItem->setData(date, Qt::DisplayRole);
            model->appendRow({new QStandardItem(title), dateItem});
        }
        m_tree->setModel(model.get());
        m_model = std::move(model);
        m_tree->viewport()->repaint();
    });
}

void bench_BlogSwitch::switchTenThousand()
{
    oursOnce();
    anchorOnce();
    const plumet::test::Comparison comparison = plumet::test::interleaved(
        Rounds, [this] { return oursOnce(); }, [this] { return anchorOnce(); });
    plumet::test::printComparison(
        "blog_switch_10k",
        QStringLiteral("a QStandardItemModel of the same 10,000 rows (title, date) made from "
                       "memory and shown in a QTreeView"),
        comparison);
}

QTEST_MAIN(bench_BlogSwitch)
#include "bench_blogswitch.moc"
