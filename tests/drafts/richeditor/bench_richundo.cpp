// The rich editor's own history against the engine's, on a long post: a
// thousand words typed at a thousand places through the editor's widget,
// all undone with Ctrl+Z and all redone with Ctrl+Shift+Z, each step timed
// in the page from the call to the content and selection put back.
#include "Benchmark.h"
#include "RichBenchTesting.h"
#include "RichEditorTesting.h"
#include "TKWebView.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>

using namespace plumet::test;

namespace {

constexpr int Words = 1000;
constexpr int TypedKeys = 200;
// A frame at 60 Hz: an undo that keeps the page from drawing longer is felt.
constexpr double FrameMilliseconds = 16.0;
constexpr qint64 HistoryByteCap = 2 * 1024 * 1024;

// Counts the inputs the page handled and notes each selection change, from
// listeners of the benchmark's own (after the editor's); times every call
// of the page's undo and redo from its start to its return, when the
// content and the selection are back.
const char* const ProbeScript =
    "(function(){var d=document.getElementById('plumetcontent');"
    "window.benchInputs=0;window.benchJumped=false;window.benchSteps=[];window.benchDone=[];"
    "d.addEventListener('input',function(){++window.benchInputs;});"
    "document.addEventListener('selectionchange',function(){window.benchJumped=true;});"
    "function timed(f){return function(){var t=performance.now();var v=f.apply(null,arguments);"
    "window.benchSteps.push(performance.now()-t);window.benchDone.push(!!v);return v;};}"
    "if(!plumet.benchTimed){plumet.benchTimed=true;plumet.editor.undo=timed(plumet.editor.undo);"
    "plumet.editor.redo=timed(plumet.editor.redo);}"
    "var w=document.createTreeWalker(d,NodeFilter.SHOW_TEXT),t;window.benchTexts=[];"
    "while((t=w.nextNode()))if(t.data.indexOf('Some words')===0)window.benchTexts.push(t);"
    "return window.benchTexts.length;})()";

// Puts the caret after "Some" of the `i`-th of `count` places spread over
// the post.
QString caretScript(int i, int count)
{
    return QStringLiteral("(function(){var a=window.benchTexts;var t=a[Math.floor(%1*a.length/%2)];"
                          "window.benchJumped=false;var r=document.createRange();r.setStart(t,4);"
                          "r.collapse(true);var s=getSelection();s.removeAllRanges();s.addRange(r);"
                          "return true;})()")
        .arg(i)
        .arg(count);
}

// Forces the style and layout the next frame needs: the page can draw.
const char* const LayoutScript =
    "document.getElementById('plumetcontent').getBoundingClientRect().height+"
    "document.body.offsetHeight";

// On a page of the engine alone, the post in an editable division: from a
// one-character change of a text in the middle of it to the end of the frame
// that shows it, meaned over `frames` changes. The caret stands where
// `caretScript` puts it. Answers the frame and, within it, the part before
// the frame's callbacks run.
const char* const EngineFrameScript =
    "(function(){var d=document.getElementById('post');window.frameResult=null;"
    "var w=document.createTreeWalker(d,NodeFilter.SHOW_TEXT),t,texts=[];"
    "while((t=w.nextNode()))if(t.data.indexOf('Some words')===0)texts.push(t);"
    "var text=texts[Math.floor(texts.length/2)],original=text.data,n=0,whole=0,before=0;"
    "function one(){var t0=performance.now();text.data=original+(n&1?'x':'y');"
    "requestAnimationFrame(function(){before+=performance.now()-t0;setTimeout(function(){"
    "whole+=performance.now()-t0;if(++n<%1)setTimeout(one,5);else{text.data=original;"
    "window.frameResult=[whole/n,before/n];}},0);});}one();return true;})()";

const char* const CaretInPostScript =
    "(function(){var d=document.getElementById('post');d.focus();"
    "var w=document.createTreeWalker(d,NodeFilter.SHOW_TEXT),t,texts=[];"
    "while((t=w.nextNode()))if(t.data.indexOf('Some words')===0)texts.push(t);"
    "var r=document.createRange();r.setStart(texts[Math.floor(texts.length/2)],4);r.collapse(true);"
    "getSelection().removeAllRanges();getSelection().addRange(r);"
    "return document.activeElement===d;})()";

const char* const CaretBesideScript =
    "(function(){var e=document.getElementById('beside');e.focus();"
    "var r=document.createRange();r.setStart(e.firstChild,2);r.collapse(true);"
    "getSelection().removeAllRanges();getSelection().addRange(r);"
    "return document.activeElement===e;})()";

struct Run {
    double stepsMs = 0;      // undo and redo, summed over the steps, in the page
    double slowestKeyMs = 0; // Ctrl+Z to the page laid out again
    std::vector<double> keyMs;
    qint64 historyBytes = 0;
    QString undone;
    QString redone;
    QString typed;
    bool allApplied = true;
};

} // namespace

class bench_RichUndo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void undoThousandSteps();
    void typingCost();
    // Last: its own window takes the focus from the editor's.
    void engineFrameAfterAChange();

private:
    bool load(bool history);
    bool typeAt(int place, int count, const QString& text);
    Run oneRun(bool history);

    std::unique_ptr<TKWebView> m_view;
    QString m_post;
    QString m_stored;
};

void bench_RichUndo::initTestCase()
{
    m_view = std::make_unique<TKWebView>();
    m_view->resize(800, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_post = onePost();
    QVERIFY(loadRich(*m_view, m_post));
    m_stored = storedPost(*m_view);
    QCOMPARE(m_stored, m_post);
}

// What any change of a long post costs the engine before the page is drawn
// again, with no script of ours in the page: the floor under every key press
// of the rich editor, ours and the engine's own undo alike. With the caret in
// the post, each frame after a change also works out the whole editable
// text for the input method; beside it, in a small editable, it does not.
void bench_RichUndo::engineFrameAfterAChange()
{
    constexpr int Frames = 20;
    QWebEngineView page;
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy loaded(page.page(), &QWebEnginePage::loadFinished);
    page.setHtml(
        QStringLiteral("<html><body><div id=\"beside\" contenteditable=\"true\">beside</div>"
                       "<div id=\"post\" contenteditable=\"true\">%1</div></body></html>")
            .arg(m_post));
    QVERIFY(loaded.wait(BenchPageTimeout));
    QVERIFY(loaded.first().value(0).toBool());
    page.setFocus();
    const auto frame = [&](const char* caret) {
        if (!benchValue(*page.page(), QString::fromLatin1(caret)).toBool())
            return QVariantList();
        benchValue(*page.page(), QString::fromLatin1(EngineFrameScript).arg(Frames));
        if (!benchWaitsFor(*page.page(), QStringLiteral("window.frameResult!==null")))
            return QVariantList();
        return benchValue(*page.page(), QStringLiteral("window.frameResult")).toList();
    };
    const QVariantList inPost = frame(CaretInPostScript);
    const QVariantList beside = frame(CaretBesideScript);
    QCOMPARE(inPost.size(), 2);
    QCOMPARE(beside.size(), 2);
    std::printf("engine alone, a %lld-character post in an editable division, one character "
                "changed in its middle, to the end of the next frame (mean of %d):\n"
                "  caret in the post:   %.2f ms (%.2f ms of it before the frame's callbacks)\n"
                "  caret beside it:     %.2f ms (%.2f ms)\n",
                qlonglong(m_post.size()), Frames, inPost.value(0).toDouble(),
                inPost.value(1).toDouble(), beside.value(0).toDouble(), beside.value(1).toDouble());
    std::printf("engine_frame_after_change_1mb caret_in_post_ms=%.2f caret_beside_ms=%.2f\n",
                inPost.value(0).toDouble(), beside.value(0).toDouble());
    std::fflush(stdout);
}

bool bench_RichUndo::load(bool history)
{
    TKWebView& view = *m_view;
    if (!loadRich(view, m_post))
        return false;
    if (!selectInPage(view, QStringLiteral("0.0:0")))
        return false;
    if (benchValue(view, QString::fromLatin1(ProbeScript)).toInt() < Words)
        return false;
    benchValue(view, QStringLiteral("plumet.editorSetHistory(%1)").arg(history ? "true" : "false"));
    return true;
}

// Types `text` at the place, once the page saw the caret move there.
bool bench_RichUndo::typeAt(int place, int count, const QString& text)
{
    TKWebView& view = *m_view;
    const int before = benchValue(view, QStringLiteral("window.benchInputs")).toInt();
    benchValue(view, caretScript(place, count));
    if (!benchWaitsFor(view, QStringLiteral("window.benchJumped")))
        return false;
    QTest::keyClicks(view.focusProxy(), text);
    return benchWaitsFor(view,
                         QStringLiteral("window.benchInputs>=%1").arg(before + int(text.size())));
}

Run bench_RichUndo::oneRun(bool history)
{
    TKWebView& view = *m_view;
    Run run;
    if (!load(history)) {
        run.allApplied = false;
        return run;
    }
    QElapsedTimer typing;
    typing.start();
    for (int i = 0; i < Words; ++i) {
        if (i % 100 == 0)
            std::fprintf(stderr, "word %d at %lld ms\n", i, typing.elapsed());
        if (!typeAt(i, Words, QStringLiteral(" w%1").arg(i))) {
            run.allApplied = false;
            return run;
        }
    }
    if (history && !waitForSteps(view, Words)) {
        run.allApplied = false;
        return run;
    }
    run.typed = storedPost(view);
    std::fprintf(stderr, "%s: %d words typed in %lld ms\n", history ? "ours" : "anchor", Words,
                 typing.elapsed());
    if (history)
        run.historyBytes =
            benchValue(view, QStringLiteral("plumet.editorHistorySize()")).toLongLong();
    benchValue(view, QStringLiteral("window.benchSteps=[];window.benchDone=[];0"));
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(view.focusProxy(), Qt::Key_Z, modifiers);
        benchValue(view, QString::fromLatin1(LayoutScript));
        run.keyMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        run.slowestKeyMs = std::max(run.slowestKeyMs, run.keyMs.back());
    };
    for (int i = 0; i < Words; ++i)
        press(Qt::ControlModifier);
    run.undone = storedPost(view);
    for (int i = 0; i < Words; ++i)
        press(Qt::ControlModifier | Qt::ShiftModifier);
    run.redone = storedPost(view);
    const QVariantList steps = benchValue(view, QStringLiteral("window.benchSteps")).toList();
    const QVariantList done = benchValue(view, QStringLiteral("window.benchDone")).toList();
    if (steps.size() != 2 * Words || done.size() != 2 * Words)
        run.allApplied = false;
    for (const QVariant& applied : done)
        run.allApplied = run.allApplied && applied.toBool();
    for (const QVariant& ms : steps)
        run.stepsMs += ms.toDouble();
    return run;
}

void bench_RichUndo::undoThousandSteps()
{
    double slowestKey = 0;
    std::vector<double> ourKeys;
    std::vector<double> anchorKeys;
    qint64 largestHistory = 0;
    int failures = 0;
    QString firstFault;
    const auto check = [&](const Run& run, bool history) {
        QString fault;
        if (!run.allApplied)
            fault = QStringLiteral("not every word typed or every step undone and redone");
        else if (run.undone != m_stored)
            fault = QStringLiteral("undoing all did not give back the post");
        else if (run.redone != run.typed)
            fault = QStringLiteral("redoing all did not give back the typed post");
        if (!fault.isEmpty()) {
            ++failures;
            if (firstFault.isEmpty())
                firstFault =
                    (history ? QStringLiteral("ours: ") : QStringLiteral("anchor: ")) + fault;
        }
        if (history) {
            slowestKey = std::max(slowestKey, run.slowestKeyMs);
            ourKeys.insert(ourKeys.end(), run.keyMs.begin(), run.keyMs.end());
            largestHistory = std::max(largestHistory, run.historyBytes);
        }
    };
    double anchorSlowestKey = 0;
    const Comparison comparison = interleaved(
        1,
        [&] {
            const Run run = oneRun(true);
            check(run, true);
            return run.stepsMs;
        },
        [&] {
            const Run run = oneRun(false);
            check(run, false);
            anchorSlowestKey = std::max(anchorSlowestKey, run.slowestKeyMs);
            anchorKeys.insert(anchorKeys.end(), run.keyMs.begin(), run.keyMs.end());
            return run.stepsMs;
        });
    std::printf("rich_undo_1000_steps_1mb: a %lld-character post, %d words typed through the "
                "editor's widget at %d places, all undone with Ctrl+Z and all redone with "
                "Ctrl+Shift+Z; each run sums the %d steps as timed in the page, from the call to "
                "the content and the selection put back.\n"
                "  ours:   the page's own history\n"
                "  anchor: the same page with our history off, the engine's execCommand undo "
                "and redo\n"
                "  Ctrl+Z or Ctrl+Shift+Z to the page laid out again, median and slowest: ours "
                "%.2f and %.2f ms, anchor %.2f and %.2f ms; our history holds %lld bytes\n",
                qlonglong(m_post.size()), Words, Words, 2 * Words, Timings{ourKeys}.median(),
                slowestKey, Timings{anchorKeys}.median(), anchorSlowestKey,
                qlonglong(largestHistory));
    printComparison("rich_undo_1000_steps_1mb",
                    QStringLiteral("Chromium execCommand undo and redo"), comparison,
                    QStringLiteral(" median_key_ms=%1 slowest_key_ms=%2 anchor_median_key_ms=%3 "
                                   "history_bytes=%4")
                        .arg(Timings{ourKeys}.median(), 0, 'f', 2)
                        .arg(slowestKey, 0, 'f', 2)
                        .arg(Timings{anchorKeys}.median(), 0, 'f', 2)
                        .arg(largestHistory));
    QVERIFY2(failures == 0, qPrintable(firstFault));
    QVERIFY2(slowestKey <= FrameMilliseconds,
             qPrintable(QStringLiteral("Ctrl+Z took %1 ms to the next frame").arg(slowestKey)));
    QVERIFY2(largestHistory <= HistoryByteCap,
             qPrintable(QStringLiteral("the history holds %1 bytes").arg(largestHistory)));
}

// Typing with the history on costs about what it costs without it.
void bench_RichUndo::typingCost()
{
    TKWebView& view = *m_view;
    QVERIFY(load(true));
    QString keys;
    while (keys.size() < TypedKeys)
        keys += QStringLiteral("word ");
    keys.truncate(TypedKeys);
    int place = 0;
    const auto typeOnce = [&](bool history) {
        benchValue(view,
                   QStringLiteral("plumet.editorSetHistory(%1)").arg(history ? "true" : "false"));
        QElapsedTimer timer;
        timer.start();
        if (!typeAt(place++, 40, keys))
            return -1.0;
        return double(timer.nsecsElapsed()) / 1e6;
    };
    const Comparison comparison = interleaved(
        5, [&] { return typeOnce(true); }, [&] { return typeOnce(false); });
    QVERIFY(comparison.ours.min() >= 0 && comparison.anchor.min() >= 0);
    std::printf("rich_typing_200_keys_1mb: %d keys typed at a place of the same post, from the "
                "caret put there to the page having handled the last\n"
                "  ours:   with the page's history recording\n"
                "  anchor: with it off\n",
                TypedKeys);
    printComparison("rich_typing_200_keys_1mb", QStringLiteral("the same page, history off"),
                    comparison);
    QVERIFY2(comparison.ours.median() <= 1.1 * comparison.anchor.median(),
             "typing costs over a tenth more with the history on");
}

QTEST_MAIN(bench_RichUndo)
#include "bench_richundo.moc"
