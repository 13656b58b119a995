// The longest stall of the GUI thread while a draft of a 1 MB post switches
// from the rich editor to HTML source and back, as the user clicks, with the
// real rich editor, watched from the click through the 2 s after it (the
// page loading the post included); the anchor is the same watch over an idle
// event loop for as long. The goal: no stall over 30 ms on the way to Rich.
#include "Benchmark.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "GuiWatchdog.h"
#include "RVDraftWindow.h"
#include "RichDraftTesting.h"
#include "RichEditorPane.h"
#include "StallProbe.h"
#include "TKWebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <cstdio>

using namespace plumet::test;

namespace {

constexpr int Runs = 5;
constexpr double GoalMs = 30.0;

// About 1 MB of a post as people write them: paragraphs with inline
// styling, links, line breaks and a list now and then.
QString onePost()
{
    const QString paragraph = QStringLiteral(
        "<p>Some words of a long post, with <strong>bold</strong>, <em>italic</em> and a "
        "<a href=\"https://example.org/?a=1&amp;b=2\">link</a>; a &lt; b &amp; c.<br />"
        "A second line.</p>\n<ul><li>one</li><li>two</li></ul>\n");
    QString post;
    while (post.size() < 1024 * 1024)
        post += paragraph;
    return post;
}

struct Switch {
    double stallMs = 0;
    QString gaps; // where the stalls of 10 ms or more fell
};

// The watchdog over one click of a mode button and the 2 s after it; the
// draft shows the other mode by then.
Switch stallOfSwitch(Draft* draft, QAbstractButton* button, int mode)
{
    GuiWatchdog watchdog;
    watchdog.start();
    button->click();
    Switch result;
    result.stallMs = watchdog.watchUntil();
    result.gaps = watchdog.gapsText();
    if (draft->mode() != mode)
        qFatal("the draft did not switch");
    return result;
}

// The same watch over an idle event loop.
double idleWatchMs()
{
    GuiWatchdog watchdog;
    watchdog.start();
    return watchdog.watchUntil();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    DraftWorld world;
    DraftExtensions::sharedInstance().makeRichEditor = [](QWidget* parent,
                                                          DraftEditorHost& host) -> DraftEditor* {
        return (new RichEditorPane(&host, parent))->editor();
    };
    Blog& blog = world.addBlog(QStringLiteral("Notes"), world.full);
    const EntryPtr entry = DraftWorld::addEntry(blog, "Post", onePost(), "");
    entry->setEditMode(Draft::RichMode);
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    draft->window()->resize(900, 700);
    draft->window()->show();
    TKWebView* rich = richView(draft);
    if (!rich || !turnUntil([&] { return rich->contentPage()->isReady(); }, PageTimeout)) {
        std::fprintf(stderr, "the rich editor did not load the post\n");
        return 1;
    }
    std::printf("post: %lld characters; the longest GUI-thread stall of each switch, in ms\n",
                qlonglong(entry->body().size()));

    Comparison toHtml;
    Comparison toRich;
    for (int run = 0; run < Runs; ++run) {
        const Switch html = stallOfSwitch(draft, draft->layout().htmlButton(), Draft::SourceMode);
        toHtml.ours.runs.push_back(html.stallMs);
        toHtml.anchor.runs.push_back(idleWatchMs());
        const Switch richSwitch =
            stallOfSwitch(draft, draft->layout().richButton(), Draft::RichMode);
        if (!turnUntil([&] { return rich->contentPage()->isReady(); }, PageTimeout))
            qFatal("the rich editor did not load the post again");
        toRich.ours.runs.push_back(richSwitch.stallMs);
        toRich.anchor.runs.push_back(idleWatchMs());
        std::printf("run %d: to HTML %.1f ms (%s), to Rich %.1f ms (%s)\n", run + 1, html.stallMs,
                    qPrintable(html.gaps), richSwitch.stallMs, qPrintable(richSwitch.gaps));
    }
    const QString anchor = QStringLiteral("the same watch over an idle event loop");
    printComparison("gui_stall_rich_to_html_1mb", anchor, toHtml);
    printComparison(
        "gui_stall_html_to_rich_1mb", anchor, toRich,
        QStringLiteral(" stall_ms=%1 goal_ms=%2").arg(toRich.ours.median(), 0, 'f', 2).arg(GoalMs));
    if (toRich.ours.median() > GoalMs) {
        std::fprintf(stderr, "HTML to Rich stalled the GUI thread %.1f ms (median), over %.0f ms\n",
                     toRich.ours.median(), GoalMs);
        return 1;
    }
    return 0;
}
