// What the rich editor's benchmarks share: the long post they load and the
// page's answers timed or waited for without polling sleeps.
#pragma once

#include "TKWebView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <functional>
#include <memory>

namespace plumet::test {

constexpr int BenchPageTimeout = 60000;

// About 1 MB of a post as people write them: paragraphs with inline
// styling, links, line breaks and a list now and then.
inline QString onePost()
{
    const QString paragraph = QStringLiteral(
        "<p>Some words of a long post, with <strong>bold</strong>, <em>italic</em> and a "
        "<a href=\"https://example.org/?a=1&amp;b=2\">link</a>; a &lt; b &amp; c.<br />"
        "A second line.</p><ul><li>one</li><li>two</li></ul>");
    QString post;
    while (post.size() < 1024 * 1024)
        post += paragraph;
    return post;
}

// Milliseconds from calling `ask` to the moment the answer's callback runs,
// read in the callback itself; an event loop waits for it without polling.
// Negative when no answer came.
inline double timedAnswer(const std::function<void(std::function<void()> answered)>& ask)
{
    struct Wait {
        QEventLoop loop;
        QElapsedTimer timer;
        qint64 elapsed = -1;
    };
    // The callback may outlive a wait that timed out.
    const auto wait = std::make_shared<Wait>();
    QTimer::singleShot(BenchPageTimeout, &wait->loop, &QEventLoop::quit);
    wait->timer.start();
    ask([weak = std::weak_ptr<Wait>(wait)] {
        if (const auto w = weak.lock()) {
            w->elapsed = w->timer.nsecsElapsed();
            w->loop.quit();
        }
    });
    if (wait->elapsed < 0)
        wait->loop.exec();
    return wait->elapsed < 0 ? -1.0 : double(wait->elapsed) / 1e6;
}

// The value of `script` in our world of `page`, waited for in an event loop
// (no sleeping between checks, as QTest::qWaitFor does).
inline QVariant benchValue(QWebEnginePage& page, const QString& script)
{
    auto value = std::make_shared<QVariant>();
    timedAnswer([&](std::function<void()> answered) {
        page.runJavaScript(script, QWebEngineScript::ApplicationWorld,
                           [value, answered](const QVariant& v) {
                               *value = v;
                               answered();
                           });
    });
    return *value;
}

inline QVariant benchValue(TKWebView& view, const QString& script)
{
    return benchValue(*view.page(), script);
}

// Asks the page `condition` until it holds, a millisecond between the
// answer and the next question: a page asked without pause spends its
// time answering instead of handling what the benchmark sent it.
inline bool benchWaitsFor(QWebEnginePage& page, const QString& condition,
                          int timeout = BenchPageTimeout)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout) {
        if (benchValue(page, condition).toBool())
            return true;
        QEventLoop pause;
        QTimer::singleShot(1, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return false;
}

inline bool benchWaitsFor(TKWebView& view, const QString& condition, int timeout = BenchPageTimeout)
{
    return benchWaitsFor(*view.page(), condition, timeout);
}

} // namespace plumet::test
