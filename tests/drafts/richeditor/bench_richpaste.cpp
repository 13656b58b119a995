// A page copied from a browser, 1 MB of it, pasted into a post: ours
// sanitised, cleaned and put in as one step of the history, against the
// engine inserting the same raw markup itself.
#include "Benchmark.h"
#include "RichBenchTesting.h"
#include "RichEditorTesting.h"
#include "TKWebView.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeData>
#include <QTest>
#include <cstdio>

using namespace plumet::test;

namespace {

constexpr double AnswerMilliseconds = 500;

// About 100 kB of the post the page lands in.
QString hundredKilobytePost()
{
    QString post = onePost();
    const int cut = post.indexOf(QStringLiteral("<p>"), 100 * 1024);
    return post.left(cut);
}

// A browser's clipboard markup of a long article: the fragment marks, the
// page's classes and styled spans, handlers, "javascript:" links, a style
// sheet and a script.
QString browserPage()
{
    QString html = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><style>.lead{color:red}</style></head><body>"
        "<!--StartFragment--><script>document.title='pasted'</script>");
    for (int n = 0; html.size() < 1024 * 1024; ++n) {
        html += QStringLiteral(
                    "<div class=\"article-body section-%1\" data-track=\"%1\">"
                    "<h3 class=\"headline\" style=\"margin-top: 12px; font-family: Georgia;\">Part "
                    "%1</h3><p class=\"lead\" style=\"margin: 0px 0px 1em; color: rgb(34, 34, 34); "
                    "font-size: 16px; white-space: normal;\"><span style=\"font-weight: 700; "
                    "color: rgb(10, 10, 10);\" class=\"strong-run\">Words of part %1</span> and "
                    "more of them, <a href=\"https://example.org/story/%1\" class=\"link\" "
                    "onclick=\"track(%1)\" onmouseover=\"hover(this)\">a link</a>, <a "
                    "href=\"javascript:alert(%1)\">a trap</a> and <em style=\"color: "
                    "rgb(80, 80, 80);\">a last word</em>.</p><ul class=\"list\"><li "
                    "style=\"margin-left: 20px;\" onclick=\"x()\">one</li><li>two</li></ul>"
                    "</div>")
                    .arg(n);
    }
    html += QStringLiteral("<!--EndFragment--></body></html>");
    return html;
}

QString jsString(const QString& text)
{
    return QString::fromUtf8(
               QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

class bench_RichPaste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pasteBrowserPage();
    void pageAnswersAfterPaste();

private:
    bool prepare(bool history);

    std::unique_ptr<TKWebView> m_view;
    QString m_post;
    QString m_page;
};

void bench_RichPaste::initTestCase()
{
    m_view = std::make_unique<TKWebView>();
    m_view->resize(800, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_post = hundredKilobytePost();
    m_page = browserPage();
    QVERIFY(m_page.size() > 1024 * 1024);
}

// The post loaded anew, the caret in the middle of its middle paragraph's
// first words, the clipboard's markup waiting in the page.
bool bench_RichPaste::prepare(bool history)
{
    TKWebView& view = *m_view;
    if (!loadRich(view, m_post) || !selectInPage(view, QStringLiteral("0.0:0")))
        return false;
    benchValue(view, QStringLiteral("plumet.editorSetHistory(%1)").arg(history ? "true" : "false"));
    benchValue(view, QStringLiteral("window.benchMarkup=%1;0").arg(jsString(m_page)));
    return benchValue(
               view, QStringLiteral(
                         "(function(){var d=document.getElementById('plumetcontent');"
                         "var p=d.children[Math.floor(d.children.length/2)];"
                         "if(p.nodeName!=='P')p=p.nextElementSibling;"
                         "var r=document.createRange();r.setStart(p.firstChild,4);r.collapse(true);"
                         "var s=getSelection();s.removeAllRanges();s.addRange(r);"
                         "return window.benchMarkup.length;})()"))
               .toInt() == m_page.size();
}

void bench_RichPaste::pasteBrowserPage()
{
    TKWebView& view = *m_view;
    QString ourPost;
    bool fine = true;
    const auto ours = [&] {
        if (!prepare(true))
            return fine = false, -1.0;
        // The paste is in flight when the call returns; the page times it
        // from the call to its step recorded.
        fine =
            fine && benchValue(view, QStringLiteral("plumet.editorPasteMarkup(window.benchMarkup)"))
                        .toBool();
        fine = fine && benchWaitsFor(view, QStringLiteral("!plumet.editorPasteState().pending"));
        fine = fine && historyOf(view).value("steps").toInt() == 1;
        ourPost = storedPost(view);
        return benchValue(view, QStringLiteral("plumet.editorPasteState().ms")).toDouble();
    };
    const auto anchor = [&] {
        if (!prepare(false))
            return fine = false, -1.0;
        const QVariantList answer =
            benchValue(view,
                       QStringLiteral("(function(){var t=performance.now();"
                                      "var ok=document.execCommand('insertHTML',false,"
                                      "window.benchMarkup);return [ok,performance.now()-t];})()"))
                .toList();
        fine = fine && answer.value(0).toBool();
        return answer.value(1).toDouble();
    };
    const Comparison comparison = interleaved(5, ours, anchor);
    QVERIFY(fine);

    // The sanitiser's own pass, on the same markup in the same page.
    QVERIFY(prepare(true));
    Timings bare;
    for (int run = 0; run < 5; ++run) {
        const QVariantList answer =
            benchValue(view, QStringLiteral("(function(){var t=performance.now();"
                                            "var n=plumet.editorSanitizeBare(window.benchMarkup);"
                                            "return [n,performance.now()-t];})()"))
                .toList();
        QVERIFY(answer.value(0).toInt() > 0);
        bare.runs.push_back(answer.value(1).toDouble());
    }
    std::printf("rich_paste_1mb: a %lld-character browser page (fragment marks, classes, styled "
                "spans, handlers, javascript: links, a script and a style sheet) pasted at a "
                "caret in a %lld-character post, timed in the page until the step is recorded\n"
                "  ours:   sanitised by DOMPurify a slice at a time (the page answering between "
                "its tasks), parsed again, cleaned and put in as one step of our history\n"
                "  anchor: the same raw markup by execCommand(\"insertHTML\") at the same caret, "
                "our history off\n"
                "  DOMPurify's sanitize alone on the same markup: min %.2f ms, median %.2f ms\n",
                qlonglong(m_page.size()), qlonglong(m_post.size()), bare.min(), bare.median());
    printComparison("rich_paste_1mb", QStringLiteral("Chromium execCommand insertHTML"), comparison,
                    QStringLiteral(" sanitize_ms=%1").arg(bare.median(), 0, 'f', 2));
    // What came in is the page's words and links, nothing that runs.
    QVERIFY(ourPost.contains(QStringLiteral("Words of part 100")));
    QVERIFY(ourPost.contains(QStringLiteral("https://example.org/story/100")));
    for (const char* active : {"<script", "onclick", "onmouseover", "javascript:", "<style"})
        QVERIFY2(!ourPost.contains(QLatin1String(active), Qt::CaseInsensitive), active);
}

// The real road, Ctrl+V with the page on the clipboard: from the key to
// the step recorded and a frame drawn after it, the page answers within
// half a second every time: no question asked of it waits longer, no two
// frames lie further apart.
void bench_RichPaste::pageAnswersAfterPaste()
{
    TKWebView& view = *m_view;
    QVERIFY(prepare(true));
    auto* data = new QMimeData;
    data->setHtml(m_page);
    data->setText(QStringLiteral("the words of the page"));
    QApplication::clipboard()->setMimeData(data);
    // Every frame's time in the page, and the time the page took the key.
    QVERIFY(benchValue(view,
                       QStringLiteral(
                           "window.benchFrames=[];window.benchKeyAt=-1;"
                           "document.addEventListener('keydown',function(e){"
                           "if(e.ctrlKey&&e.key==='v')window.benchKeyAt=performance.now();},true);"
                           "(function f(){window.benchFrames.push(performance.now());"
                           "requestAnimationFrame(f);})();true"))
                .toBool());
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
    double longestQuestion = 0;
    double landed = -1;
    while (timer.elapsed() < BenchPageTimeout) {
        const qint64 asked = timer.nsecsElapsed();
        const QVariantMap state =
            benchValue(view, QStringLiteral("plumet.editorHistoryState()")).toMap();
        longestQuestion = std::max(longestQuestion, double(timer.nsecsElapsed() - asked) / 1e6);
        if (state.value("steps").toInt() == 1 && !state.value("open").toBool()) {
            landed = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        QEventLoop pause;
        QTimer::singleShot(1, &pause, &QEventLoop::quit);
        pause.exec();
    }
    QVERIFY2(landed >= 0, "the paste never landed");
    QCOMPARE(historyOf(view).value("undoName").toString(), QStringLiteral("Paste"));
    // A frame drawn after the step, then the longest stretch without one
    // from the key on.
    const double now = benchValue(view, QStringLiteral("performance.now()")).toDouble();
    QVERIFY(benchWaitsFor(
        view,
        QStringLiteral("window.benchFrames[window.benchFrames.length-1]>%1").arg(now, 0, 'f', 3)));
    const double longestFrameGap =
        benchValue(view, QStringLiteral("(function(){var f=window.benchFrames,k=window.benchKeyAt,"
                                        "last=k,gap=0;for(var i=0;i<f.length;++i){if(f[i]<=k)"
                                        "continue;gap=Math.max(gap,f[i]-last);last=f[i];}"
                                        "return k<0?-1:gap;})()"))
            .toDouble();
    QVERIFY2(longestFrameGap >= 0, "the page never saw the key");
    const double answered = std::max(longestQuestion, longestFrameGap);
    std::printf("rich_paste_1mb: Ctrl+V of the page to its step recorded: %.1f ms; meanwhile the "
                "longest question to the page waited %.1f ms, the longest stretch without a frame "
                "was %.1f ms\n",
                landed, longestQuestion, longestFrameGap);
    QVERIFY2(answered <= AnswerMilliseconds,
             qPrintable(QStringLiteral("the page kept the user waiting %1 ms").arg(answered)));
}

QTEST_MAIN(bench_RichPaste)
#include "bench_richpaste.moc"
