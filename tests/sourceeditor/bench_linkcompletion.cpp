#include "Benchmark.h"
#include "URLCompletionModel.h"

#include <QApplication>
#include <QCompleter>
#include <QRandomGenerator>
#include <QStringListModel>
#include <QTest>
#include <algorithm>

using namespace plumet::test;

namespace {

// 5,000 addresses of the kind a history holds: a few hundred hosts, http
// and https, with and without "www.", dated paths.
QStringList historyAddresses()
{
    QRandomGenerator random(41);
    const QStringList words{"plumet",  "example", "blog",   "notes", "photo",  "daily",
                            "journal", "tech",    "garden", "music", "travel", "kitchen"};
    QStringList addresses;
    while (addresses.size() < 5000) {
        const int host = int(random.bounded(400));
        const QString scheme =
            host % 3 == 0 ? QStringLiteral("https://") : QStringLiteral("http://");
        const QString www = host % 2 == 0 ? QStringLiteral("www.") : QString();
        addresses.append(QStringLiteral("%1%2%3%4.example.%5/%6/%7/%8-%9.html")
                             .arg(scheme, www, words.at(host % words.size()))
                             .arg(host)
                             .arg(host % 5 == 0 ? "org" : "com")
                             .arg(2004 + int(random.bounded(6)))
                             .arg(1 + int(random.bounded(12)), 2, 10, QLatin1Char('0'))
                             .arg(words.at(int(random.bounded(words.size()))))
                             .arg(random.bounded(100000)));
    }
    return addresses;
}

} // namespace

class bench_LinkCompletion : public QObject {
    Q_OBJECT
private slots:
    void perKey();
};

void bench_LinkCompletion::perKey()
{
    const QStringList addresses = historyAddresses();
    // What a user types: fifty history addresses, key by key, from the first
    // character; some without their scheme.
    QStringList keys;
    for (int i = 0; i < 50; ++i) {
        QString address = addresses.at(i * 97 % addresses.size());
        if (i % 2 == 1)
            address = address.mid(URLCompletionModel::schemeLength(address));
        for (qsizetype n = 1; n <= address.size(); ++n)
            keys.append(address.left(n));
    }
    std::printf("history: %lld addresses; %lld keys\n", qint64(addresses.size()),
                qint64(keys.size()));

    // Ours: the panel's model and its unfiltered completer.
    URLCompletionModel ours;
    ours.setAddresses(addresses);
    // The anchor: a completer over the sorted addresses, told they are sorted.
    QStringList sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    QStringListModel anchorModel(sorted);

    // Each run types with a new completer, so that neither side starts from
    // what the completer cached in the run before.
    qint64 oursFound = 0, anchorFound = 0;
    const Comparison comparison = interleaved(
        15,
        [&] {
            QCompleter completer;
            completer.setCompletionMode(QCompleter::UnfilteredPopupCompletion);
            completer.setModel(&ours);
            oursFound = 0;
            return millisecondsOf([&] {
                       for (const QString& typed : std::as_const(keys)) {
                           ours.complete(typed);
                           completer.setCompletionPrefix(QString());
                           oursFound += completer.completionCount();
                       }
                   }) /
                   double(keys.size());
        },
        [&] {
            QCompleter completer;
            completer.setModel(&anchorModel);
            completer.setModelSorting(QCompleter::CaseSensitivelySortedModel);
            completer.setCaseSensitivity(Qt::CaseSensitive);
            anchorFound = 0;
            return millisecondsOf([&] {
                       for (const QString& typed : std::as_const(keys)) {
                           completer.setCompletionPrefix(typed);
                           anchorFound += completer.completionCount();
                       }
                   }) /
                   double(keys.size());
        });
    // Not the same sets: ours leaves the scheme out on both sides (and so
    // offers nothing for a bare "http://"), the anchor matches the text.
    std::printf("completions offered over all keys: ours %lld, anchor %lld\n", oursFound,
                anchorFound);
    QVERIFY(oursFound > 0 && anchorFound > 0);
    // Per key the times are far below a hundredth of a millisecond: printed
    // with more places than printComparison() gives.
    const Timings& o = comparison.ours;
    const Timings& a = comparison.anchor;
    std::printf("link_completion_5000: %zu interleaved runs each, ms per key\n", o.runs.size());
    std::printf("  ours:   min %.5f ms, median %.5f ms\n", o.min(), o.median());
    std::printf("  anchor: min %.5f ms, median %.5f ms (QCompleter on a sorted "
                "QStringListModel)\n",
                a.min(), a.median());
    std::printf("  ratio:  min %.2f, median %.2f\n", o.min() / a.min(), o.median() / a.median());
    std::printf("RESULT link_completion_5000 ours=%.5f anchor=%.5f ratio=%.2f\n", o.median(),
                a.median(), o.median() / a.median());
    std::fflush(stdout);
}

QTEST_MAIN(bench_LinkCompletion)
#include "bench_linkcompletion.moc"
