// The longest stall of the GUI thread while the main window's preview opens a
// 1 MB post, from the selection to its page ready and a moment after; the
// anchor is the same probe over an idle event loop for as long.
#include "Account.h"
#include "Benchmark.h"
#include "Blog.h"
#include "Entry.h"
#include "EntryPreview.h"
#include "RVSplitView.h"
#include "StallProbe.h"
#include "WebContentView.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <cstdio>

using namespace plumet::test;

namespace {

// Each open waits at most this long for the new page to be ready; past that the run ends with
// qFatal.
constexpr int PageTimeout = 60000;
constexpr int Runs = 5;

// Repeats one paragraph until the text reaches at least 1024 × 1024 characters, so the post may
// overshoot by up to one paragraph; the round number makes each post's text differ.
QString onePost(int round)
{
    const QString paragraph =
        QStringLiteral(
            "<p>Some words of a long post, round %1, with <strong>bold</strong>, <em>italic</em> "
            "and a <a href=\"https://example.org/?a=1&amp;b=2\">link</a>; a &lt; b &amp; c.<br />"
            "A second line.</p>\n<ul><li>one</li><li>two</li></ul>\n")
            .arg(round);
    QString post;
    while (post.size() < 1024 * 1024)
        post += paragraph;
    return post;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    auto account = Account::create();
    auto blog = std::make_shared<Blog>();
    blog->setUrl(QStringLiteral("http://blog.example.org/"));
    account->addBlog(blog);
    QList<EntryPtr> entries;
    // Runs + 1 posts: index 0 is for the warm-up open, indexes 1 to Runs for the measured ones.
    for (int round = 0; round <= Runs; ++round) {
        EntryPtr entry = Entry::create();
        entry->setTitle(QStringLiteral("Long post %1").arg(round));
        entry->setBody(onePost(round));
        blog->addEntry(entry);
        entries << entry;
    }
    RVSplitView split;
    split.addWidget(new QLabel(QStringLiteral("the table")));
    auto* preview = new EntryPreview(&split);
    split.addWidget(preview);
    // The preview reads the current entry through the lambda below, and the QPointer turns null if
    // the entry is destroyed.
    QPointer<Entry> current;
    preview->setCurrentEntry([&current] { return current.data(); });
    split.resize(900, 700);
    split.show();
    if (!QTest::qWaitForWindowExposed(&split))
        return 1;
    // Gives the top pane 200 pixels and the preview the rest of the height, less the divider.
    split.setSizes({200, split.height() - 200 - split.dividerThickness()});

    const auto open = [&](Entry* entry) {
        // Taken before the selection, so the wait needs a render that this open caused.
        const int renders = preview->renderCount();
        StallProbe probe;
        probe.start();
        current = entry;
        preview->selectionChanged();
        const bool shown = turnUntil(
            [&] {
                const auto* view = dynamic_cast<WebContentView*>(preview->webView());
                return preview->renderCount() > renders && view && view->contentPage()->isReady();
            },
            PageTimeout);
        // The probe keeps running for the 300 ms after the page is ready, so work the page leaves
        // for later counts in the stall.
        turnFor(300);
        if (!shown)
            qFatal("the preview did not show the post");
        return std::pair{probe.stop(), probe.elapsedMs()};
    };
    // Its result is dropped, so starting the engine weighs on no measured run.
    open(entries.at(0).get()); // the web engine starts
    Comparison comparison;
    for (int run = 1; run <= Runs; ++run) {
        const auto [stall, ms] = open(entries.at(run).get());
        comparison.ours.runs.push_back(stall);
        // The idle probe runs exactly as long as this open took, in milliseconds.
        comparison.anchor.runs.push_back(idleStallMs(ms));
    }
    printComparison("gui_stall_preview_open_1mb",
                    QStringLiteral("the same probe over an idle event loop for as long"),
                    comparison);
    return 0;
}
