#include "Benchmark.h"
#include "RichBenchTesting.h"
#include "RichDomSnapshot.h"
#include "TKWebView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>
#include <cstdio>
#include <memory>

using namespace plumet::test;

class bench_RichRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
};

void bench_RichRoundTrip::roundTrip()
{
    TKWebView view;
    view.resize(800, 600);
    view.show();
    const QString post = onePost();
    QSignalSpy ready(view.contentPage(), &WebContentPage::documentReady);
    view.setSource(post, {});
    QVERIFY(ready.wait(BenchPageTimeout));

    QString ours;
    const auto serializeOnce = [&] {
        return timedAnswer([&](std::function<void()> answered) {
            view.plainSource(
                [&ours, answered](const PageAnswer<RichHtmlSerializer::Result>& result) {
                    ours = result.value ? result.value->html : QString();
                    answered();
                });
        });
    };
    QString anchor;
    const auto innerHtmlOnce = [&] {
        return timedAnswer([&](std::function<void()> answered) {
            view.page()->runJavaScript(QStringLiteral("document.body.innerHTML"),
                                       QWebEngineScript::ApplicationWorld,
                                       [&anchor, answered](const QVariant& value) {
                                           anchor = value.toString();
                                           answered();
                                       });
        });
    };
    serializeOnce();
    innerHtmlOnce();
    QCOMPARE(ours, post);
    // The engine's markup of the same post: "<br>" where ours has "<br />".
    QVERIFY(anchor.size() > post.size() * 9 / 10);

    // Our part alone, on the snapshot the page answers with: reading the
    // markup into nodes and writing the post from them.
    QVariant snapshotValue;
    QVERIFY(timedAnswer([&](std::function<void()> answered) {
                view.page()->runJavaScript(QStringLiteral("plumet.editor.snapshot()"),
                                           QWebEngineScript::ApplicationWorld,
                                           [&snapshotValue, answered](const QVariant& v) {
                                               snapshotValue = v;
                                               answered();
                                           });
            }) >= 0);
    Timings cpp;
    for (int run = 0; run < 9; ++run) {
        cpp.runs.push_back(millisecondsOf([&] {
            const auto snapshot = RichDomSnapshot::fromPageValue(snapshotValue.toMap());
            QVERIFY(snapshot);
            QCOMPARE(RichHtmlSerializer().serialize(*snapshot).html.size(), post.size());
        }));
    }

    const Comparison comparison = interleaved(15, serializeOnce, innerHtmlOnce);
    QVERIFY(comparison.ours.min() >= 0 && comparison.anchor.min() >= 0);
    std::printf("rich_roundtrip_1mb: a %lld-character post loaded once; each run times one call "
                "to the page until its answer is in hand (no polling).\n"
                "  ours:   the editor's snapshot (the content's markup and the selection) read "
                "back into nodes and serialized\n"
                "  anchor: the same page's document.body.innerHTML, as a string\n"
                "  of ours, reading and serializing alone: min %.2f ms, median %.2f ms\n",
                qlonglong(post.size()), cpp.min(), cpp.median());
    printComparison("rich_roundtrip_1mb", QStringLiteral("Chromium document.body.innerHTML"),
                    comparison);

    // The road a save takes (the same snapshot, its untouched blocks written
    // with the bytes they were loaded with, the rest serialized and tidied):
    // keeping the post's bytes must cost no more than writing it anew.
    QString stored;
    const auto saveOnce = [&] {
        return timedAnswer([&](std::function<void()> answered) {
            view.source([&stored, answered](const PageAnswer<QString>& text) {
                stored = text.value.value_or(QString());
                answered();
            });
        });
    };
    saveOnce();
    QCOMPARE(stored, post);
    const Comparison saving = interleaved(15, saveOnce, innerHtmlOnce);
    QVERIFY(saving.ours.min() >= 0 && saving.anchor.min() >= 0);
    QCOMPARE(stored, post);
    std::printf("rich_save_untouched_1mb: the same post, untouched, as a save stores it\n"
                "  ours:   the snapshot read back, every block matched to the bytes it was "
                "loaded with and written with them\n"
                "  anchor: the same page's document.body.innerHTML, as a string\n");
    printComparison("rich_save_untouched_1mb", QStringLiteral("Chromium document.body.innerHTML"),
                    saving);
}

QTEST_MAIN(bench_RichRoundTrip)
#include "bench_richroundtrip.moc"
