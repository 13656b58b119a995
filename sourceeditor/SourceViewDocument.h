#pragma once

#include "AttachmentRuns.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextOption>
#include <functional>
#include <memory>

class HtmlSyntaxHighlighter;
class QTextDocument;
class RVTextView;
class SourceViewRuns;
struct TextViewState;

// The next document of a source view, made beside the window: filling a
// document with a long post and finding the end state of each of its lines
// costs tens of milliseconds, which the window's thread must not wait for.
// The view then shows it in one step: prepare() a text, then setString() it.
//
// Only the document's own data is made there (text, the runs' formats, the
// highlighter's line states); its layout, its colours and everything shown
// come on the window's thread once it is the view's.
//
// Reads the view's document, look and runs; writes the
// view's document and the state's highlighter when it shows the next one.
class SourceViewDocument {
public:
    // A text set whole that is longer takes its colours after it shows, and
    // is worth preparing.
    static constexpr qsizetype colourLaterFrom = 64 * 1024;

    // What the view's current document looks like, for the next one.
    struct Look {
        QFont font;
        QTextOption option;
        qreal margin = 0;
        bool designMetrics = false;
        QList<QColor> colours; // tag, value, bracket
    };
    // A text made ready for the view.
    struct Prepared {
        AttachmentRuns::Shown shown;
        std::unique_ptr<QTextDocument> document; // holds `highlighter`
        HtmlSyntaxHighlighter* highlighter = nullptr;
        ~Prepared();
    };

    SourceViewDocument(RVTextView& view, TextViewState& state, const SourceViewRuns& runs);
    ~SourceViewDocument();

    // Makes a long `text` into the view's next document beside the window
    // and calls `ready` once it is (never once the view is gone): a
    // setString() of the text then shows it in one step. False, and no call,
    // when the text is short enough to set at once.
    bool prepare(const QString& text, std::function<void()> ready);
    // Shows the prepared document in place of the view's current one, when
    // it was made of `shown`; false, and nothing changed, otherwise. Either
    // way the prepared document is spent.
    bool take(const AttachmentRuns::Shown& shown);

private:
    // Makes `prepared`'s document from its shown form, the runs in
    // `runFormats` (one a run), in the look `look`, beside the window, and
    // hands it to `then` on `context`'s thread (never once `context` is gone).
    static void makeLater(std::shared_ptr<Prepared> prepared, QList<QTextCharFormat> runFormats,
                          Look look, QObject* context,
                          std::function<void(std::shared_ptr<Prepared>)> then);

    RVTextView& m_view;
    TextViewState& m_state;
    const SourceViewRuns& m_runs;
    // The document prepare() made last, until a take() spends it.
    std::shared_ptr<Prepared> m_prepared;
    quint64 m_preparing = 0; // the last prepare()
};
