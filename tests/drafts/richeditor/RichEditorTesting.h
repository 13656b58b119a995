// What the tests of the real rich editor's commands, history and pastes
// share: loading a post, the page's answers waited for (bounded), the
// selection set by child paths, keys sent to the engine's widget.
#pragma once

#include "TKWebView.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWebEngineScript>
#include <memory>
#include <optional>

namespace plumet::test {

constexpr int RichPageTimeout = 60000;

inline bool loadRich(TKWebView& view, const QString& source, int timeout = RichPageTimeout)
{
    QSignalSpy ready(view.contentPage(), &WebContentPage::documentReady);
    view.setSource(source, {});
    return ready.wait(timeout);
}

// The value of `script` in our world of the editor's page.
inline QVariant pageValue(TKWebView& view, const QString& script)
{
    // Shared, not on this frame: a late answer must not write into it.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, RichPageTimeout))
        qWarning() << "no answer to" << script;
    return answer->value_or(QVariant());
}

inline bool pageWaitsFor(TKWebView& view, const QString& condition)
{
    return QTest::qWaitFor([&] { return pageValue(view, condition).toBool(); }, RichPageTimeout);
}

// The content serialized as a whole, without pretty-printing.
inline QString plainHtml(TKWebView& view)
{
    std::optional<RichHtmlSerializer::Result> result;
    view.plainSource([&](const PageAnswer<RichHtmlSerializer::Result>& r) { result = r.value; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, RichPageTimeout))
        qWarning() << "the editor did not answer";
    return result ? result->html : QString();
}

// The post as the draft stores it: untouched blocks with their bytes.
inline QString storedPost(TKWebView& view)
{
    std::optional<QString> result;
    view.source([&](const PageAnswer<QString>& text) { result = text.value; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, RichPageTimeout))
        qWarning() << "the editor did not answer";
    return result.value_or(QString());
}

// What the page's history holds: steps, redoSteps, bytes, enginePassed,
// open, canUndo, canRedo, undoName, redoName.
inline QVariantMap historyOf(TKWebView& view)
{
    return pageValue(view, QStringLiteral("plumet.editorHistoryState()")).toMap();
}

// Waits until the history holds `steps` steps and none is being recorded.
inline bool waitForSteps(TKWebView& view, int steps)
{
    return QTest::qWaitFor(
        [&] {
            const QVariantMap state = historyOf(view);
            return state.contains("steps") && state.value("steps").toInt() == steps &&
                   !state.value("open").toBool();
        },
        RichPageTimeout);
}

// A boundary written "i.j.k:offset": child indexes from the content
// division, then the offset (":n" is the division's own offset n).
inline QString boundaryScript(const QString& boundary)
{
    const QStringList parts = boundary.split(u':');
    QString node = QStringLiteral("d");
    if (!parts.value(0).isEmpty()) {
        for (const QString& index : parts.value(0).split(u'.'))
            node += QStringLiteral(".childNodes[%1]").arg(index);
    }
    return QStringLiteral("%1,%2").arg(node, parts.value(1, QStringLiteral("0")));
}

// Gives the page the focus and sets the selection from `start` to `end`
// (a caret when `end` is empty).
inline bool selectInPage(TKWebView& view, const QString& start, const QString& end = {})
{
    view.setFocus();
    if (!QTest::qWaitFor([&] { return view.focusProxy() && view.focusProxy()->hasFocus(); },
                         RichPageTimeout))
        return false;
    const QString script =
        QStringLiteral("(function(){var d=document.getElementById('plumetcontent');d.focus();"
                       "var r=document.createRange();r.setStart(%1);r.setEnd(%2);"
                       "var s=getSelection();s.removeAllRanges();s.addRange(r);return true;})()")
            .arg(boundaryScript(start), boundaryScript(end.isEmpty() ? start : end));
    pageValue(view, script);
    return pageWaitsFor(view, QStringLiteral("document.hasFocus() && document.activeElement && "
                                             "document.activeElement.id === 'plumetcontent'"));
}

} // namespace plumet::test
