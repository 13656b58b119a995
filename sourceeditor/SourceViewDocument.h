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

// The next document of a source view, made beside the window: filling a
// document with a long post and finding the end state of each of its lines
// costs tens of milliseconds, which the window's thread must not wait for.
// The view then shows it in one step (RVTextView::prepareString()).
//
// Only the document's own data is made there (text, the runs' formats, the
// highlighter's line states); its layout, its colours and everything shown
// come on the window's thread once it is the view's.
class SourceViewDocument {
public:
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

    // RVTextView::prepareString(): false when `text` is short.
    static bool prepare(RVTextView& view, const QString& text, std::function<void()> ready);
    // Shows the view's prepared document in place of its current one, when
    // it was made of `shown`; false, and nothing changed, otherwise. Either
    // way the prepared document is spent.
    static bool take(RVTextView& view, const AttachmentRuns::Shown& shown);

private:
    // Makes `prepared`'s document from its shown form, the runs in
    // `runFormats` (one a run), in the look `look`, beside the window, and
    // hands it to `then` on `context`'s thread (never once `context` is gone).
    static void makeLater(std::shared_ptr<Prepared> prepared, QList<QTextCharFormat> runFormats,
                          Look look, QObject* context,
                          std::function<void(std::shared_ptr<Prepared>)> then);
};
