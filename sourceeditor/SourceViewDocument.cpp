#include "SourceViewDocument.h"

#include "HtmlSyntaxHighlighter.h"
#include "RVTextView.h"
#include "SourceViewRuns.h"
#include "TextViewState.h"

#include <QFutureWatcher>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

SourceViewDocument::Prepared::~Prepared() = default;

namespace {

// How long a document replaced stays before it is deleted.
constexpr int letGoAfterMs = 100;

} // namespace

SourceViewDocument::SourceViewDocument(RVTextView& view, TextViewState& state,
                                       const SourceViewRuns& runs)
    : m_view(view), m_state(state), m_runs(runs)
{
}

SourceViewDocument::~SourceViewDocument() = default;

bool SourceViewDocument::prepare(const QString& text, std::function<void()> ready)
{
    const QString stored = RVTextView::lineFeeds(text);
    QList<AttachmentPtr> attachments;
    auto prepared = std::make_shared<Prepared>();
    prepared->shown = m_runs.shownForm(stored, attachments);
    if (prepared->shown.text.size() <= colourLaterFrom)
        return false;
    QList<QTextCharFormat> formats;
    for (const AttachmentRuns::Run& run : std::as_const(prepared->shown.runs))
        formats.append(m_runs.runFormat(run.key));
    const QTextDocument* now = m_view.document();
    Look look{now->defaultFont(), now->defaultTextOption(), now->documentMargin(),
              now->useDesignMetrics(), m_state.highlighter->colors()};
    const quint64 asked = ++m_preparing;
    m_prepared.reset();
    makeLater(std::move(prepared), std::move(formats), std::move(look), &m_view,
              [this, asked, ready = std::move(ready)](std::shared_ptr<Prepared> made) {
                  if (asked != m_preparing)
                      return; // a later text was asked for
                  m_prepared = std::move(made);
                  if (ready)
                      ready();
              });
    return true;
}

bool SourceViewDocument::take(const AttachmentRuns::Shown& shown)
{
    RVTextView& view = m_view;
    const std::shared_ptr<Prepared> prepared = std::exchange(m_prepared, {});
    if (!prepared || !prepared->document || prepared->shown.text != shown.text ||
        prepared->shown.runs != shown.runs)
        return false;
    QTextDocument* next = prepared->document.release();
    next->setParent(&view);
    // The text control would delete the document it made at once; a long
    // post's takes a while, left for a later turn.
    QTextDocument* previous = view.document();
    QObject::disconnect(previous, nullptr, &view, nullptr);
    previous->setParent(nullptr);
    view.setDocument(next);
    previous->setParent(&view);
    // Not on the turn that shows the new one, nor the next: deleteLater()
    // would run it with the events this one posts, in one stretch.
    QTimer::singleShot(letGoAfterMs, previous, [previous] { delete previous; });
    m_state.highlighter = prepared->highlighter;
    next->setUndoRedoEnabled(true);
    m_state.highlighter->startColouring();
    return true;
}

void SourceViewDocument::makeLater(std::shared_ptr<Prepared> prepared,
                                   QList<QTextCharFormat> runFormats, Look look, QObject* context,
                                   std::function<void(std::shared_ptr<Prepared>)> then)
{
    struct Made {
        QTextDocument* document = nullptr;
        HtmlSyntaxHighlighter* highlighter = nullptr;
    };
    QThread* const home = context->thread();
    auto make = [shown = prepared->shown, runFormats = std::move(runFormats),
                 look = std::move(look), home] {
        auto* document = new QTextDocument;
        document->setDefaultFont(look.font);
        document->setDefaultTextOption(look.option);
        document->setDocumentMargin(look.margin);
        document->setUseDesignMetrics(look.designMetrics);
        document->setUndoRedoEnabled(false);
        // The view's kind of layout, given while there is nothing to lay
        // out; it lays out nothing until the view asks.
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        // Made while the document is empty, the highlighter has nothing to colour yet.
        auto* highlighter = new HtmlSyntaxHighlighter(document);
        if (look.colours.size() == 3)
            highlighter->setColors(look.colours[0], look.colours[1], look.colours[2]);
        highlighter->fillForColouringLater([&] {
            QTextCursor cursor(document);
            cursor.insertText(shown.text);
            for (qsizetype k = 0; k < shown.runs.size() && k < runFormats.size(); ++k) {
                cursor.setPosition(int(shown.runs[k].start));
                cursor.setPosition(int(shown.runs[k].end()), QTextCursor::KeepAnchor);
                cursor.setCharFormat(runFormats[k]);
            }
        });
        document->setModified(false);
        // Its owner is on the window's thread from here on.
        document->moveToThread(home);
        return Made{document, highlighter};
    };
    // Not the context's child: the document made is the window thread's to
    // delete, also when the context is gone by then.
    auto* watcher = new QFutureWatcher<Made>;
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, prepared, receiver = QPointer<QObject>(context), then = std::move(then)] {
            watcher->deleteLater();
            const Made made = watcher->result();
            prepared->document.reset(made.document);
            prepared->highlighter = made.highlighter;
            if (receiver && then)
                then(prepared);
        });
    watcher->setFuture(QtConcurrent::run(make));
}
