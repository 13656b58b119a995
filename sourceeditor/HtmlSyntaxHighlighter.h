#pragma once

#include "HtmlSyntax.h"

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <functional>

class QTextBlock;

// Colours a document of HTML source as the user edits it. The colours are
// formats of the layout: they never enter the text, its undo history or a
// copy.
//
// Each line (block) is coloured from the state the line before ended in, and
// an edit recolours from its line on until the lines' end states agree with
// what they were. An edit inside a tag that began on an earlier line also
// recolours from that tag's first line, since a quote there may have found
// or lost its partner. So the colours always equal a full pass over the text.
class HtmlSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit HtmlSyntaxHighlighter(QTextDocument* document);

    // Colours of tags, attribute values and angle brackets; plain text keeps
    // the view's own colour.
    void setColors(const QColor& tag, const QColor& value, const QColor& bracket);

    // The spans of one block, as its colouring sees them.
    QList<HtmlSyntax::Span> spansOfBlock(const QTextBlock& block);

    // A long text set whole by `setText`: its lines get their end states on
    // the next turn (or at once when anything needs them first), a fraction
    // of the cost of their colours, and then their colours a slice at a time
    // between the view's events, from the top. Lines edited meanwhile are
    // coloured as always, so the colours end as a full pass gives them.
    void setTextColouringLater(const std::function<void()>& setText);
    // Whether lines still wait for their colours.
    bool colouring() const { return m_waiting >= 0; }

    // For a document filled beside the window, on its thread: `setText`
    // fills it without colours, and every line gets its end state; the
    // colours wait for startColouring(), once the document is shown.
    void fillForColouringLater(const std::function<void()>& setText);
    void startColouring();

    // The colours setColors() gave: tag, value, bracket.
    QList<QColor> colors() const;

protected:
    void highlightBlock(const QString& text) override;

private:
    void followEdit(int position, int removed, int added);
    // Runs `setText` with the document's changes not coloured as they happen.
    void withoutFollowing(const std::function<void()>& setText);

    void colourSlice();
    // Every line's end state, as a full pass leaves it, without its colours.
    void settleStates();

    // How long one slice of colourLater() may hold the main thread.
    static constexpr int sliceMs = 4;
    // How many lines a slice colours between two looks at the clock.
    static constexpr int linesAtOnce = 32;

    QTextCharFormat m_tag, m_value, m_bracket;
    HtmlSyntax::CloseIndex m_closes;
    int m_waiting = -1;           // the first line setTextColouringLater() has not coloured yet
    bool m_statesPending = false; // the lines' end states are not known yet
};
