// The longest stall of the GUI thread while a draft of a 1 MB post switches
// from the rich editor to HTML source and back, as the user clicks, with the
// real rich editor; the anchor is the same probe over an idle event loop for
// as long.
#include "Benchmark.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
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

// The probe over one click of a mode button, until the draft shows the other
// mode and the event loop has turned on for a while after it.
double stallOfSwitch(Draft* draft, QAbstractButton* button, int mode)
{
    StallProbe probe;
    probe.start();
    button->click();
    if (!turnUntil([&] { return draft->mode() == mode; }, PageTimeout))
        qFatal("the draft did not switch");
    turnFor(300); // what the switch left for later is part of it
    return probe.stop();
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
        const double html = stallOfSwitch(draft, draft->layout().htmlButton(), Draft::SourceMode);
        toHtml.ours.runs.push_back(html);
        toHtml.anchor.runs.push_back(idleStallMs(300));
        const double richStall =
            stallOfSwitch(draft, draft->layout().richButton(), Draft::RichMode);
        if (!turnUntil([&] { return rich->contentPage()->isReady(); }, PageTimeout))
            qFatal("the rich editor did not load the post again");
        toRich.ours.runs.push_back(richStall);
        toRich.anchor.runs.push_back(idleStallMs(300));
    }
    const QString anchor = QStringLiteral("the same probe over an idle event loop");
    printComparison("gui_stall_rich_to_html_1mb", anchor, toHtml);
    printComparison("gui_stall_html_to_rich_1mb", anchor, toRich);
    return 0;
}
