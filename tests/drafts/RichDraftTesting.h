#pragma once

#include "Draft.h"
#include "DraftController.h"
#include "DraftExtensions.h"
#include "Entry.h"
#include "RichEditorPane.h"
#include "TKWebView.h"

#include <QDebug>
#include <QSize>
#include <QTest>
#include <QWebEngineScript>
#include <memory>
#include <optional>

// What the tests of drafts with the real rich editor share: the editor as
// the program installs it, and the page's answers waited for, bounded.
namespace plumet::test {

// A first page of a run can take long to start its renderer on a busy machine.
constexpr int PageTimeout = 60000;

// Drafts open with the real rich editor, as the program installs it.
inline void useRealRichEditors()
{
    DraftExtensions::sharedInstance().makeRichEditor = [](QWidget* parent,
                                                          DraftEditorHost& host) -> DraftEditor* {
        return (new RichEditorPane(&host, parent))->editor();
    };
}

inline TKWebView* richView(Draft* draft, bool sub = false)
{
    return dynamic_cast<TKWebView*>(draft->editor(Draft::RichMode, sub));
}

// The value of `script` in the editor's page.
inline QVariant evaluate(TKWebView* view, const QString& script)
{
    // Shared, not on this frame: an answer that comes too late (or the
    // page's end, which answers every open call) must not write into it.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, PageTimeout))
        qWarning() << "no answer to" << script;
    return answer->value_or(QVariant());
}

// Whether `condition` became true in the page in time.
inline bool waitFor(TKWebView* view, const QString& condition)
{
    return QTest::qWaitFor([&] { return evaluate(view, condition).toBool(); }, PageTimeout);
}

// Whether the editor's page itself came to have the focus in time, its
// content the active element: keys sent before go nowhere.
inline bool pageHasFocus(TKWebView* view)
{
    return waitFor(view, QStringLiteral("document.hasFocus() && !!document.activeElement && "
                                        "document.activeElement.id === 'plumetcontent'"));
}

// Opens the entry's draft window at `size` and waits until it is exposed and,
// when it opens in the rich editor, until the editor's page is ready. Null,
// with a warning that says which did not come, when one does not.
inline Draft* openDraftWindow(const EntryPtr& entry, QSize size = QSize(820, 640))
{
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    if (!draft) {
        qWarning("the draft did not open");
        return nullptr;
    }
    draft->window()->resize(size);
    draft->window()->show();
    if (!QTest::qWaitForWindowExposed(draft->window())) {
        qWarning("the draft window was not shown");
        return nullptr;
    }
    if (draft->mode() != Draft::RichMode)
        return draft;
    TKWebView* rich = richView(draft);
    if (!rich) {
        qWarning("the draft has no rich editor");
        return nullptr;
    }
    if (!QTest::qWaitFor([&] { return rich->contentPage()->isReady(); }, PageTimeout)) {
        qWarning("the rich editor's page was not ready");
        return nullptr;
    }
    return draft;
}

// Gives the rich editor the focus as a click would, runs `select` in its page
// (a script that places the caret or the selection), and waits until the page
// has the focus; false when it does not come.
inline bool focusInPage(TKWebView* rich, const QString& select)
{
    rich->setFocus();
    if (!QTest::qWaitFor([&] { return rich->focusProxy() && rich->focusProxy()->hasFocus(); },
                         PageTimeout)) {
        qWarning("the rich editor did not take the focus");
        return false;
    }
    evaluate(rich, select);
    return pageHasFocus(rich);
}

// The script that puts the caret at the end of the post's last block.
inline QString caretAtTheEnd()
{
    return QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                          "d.focus();"
                          "var r=document.createRange();r.selectNodeContents(d.lastChild);"
                          "r.collapse(false);getSelection().removeAllRanges();"
                          "getSelection().addRange(r);return true;})()");
}

} // namespace plumet::test
