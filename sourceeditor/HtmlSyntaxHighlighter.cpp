#include "HtmlSyntaxHighlighter.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>

namespace {

// The blocks of a document as numbered lines.
class DocumentLines : public HtmlSyntax::Lines {
public:
    explicit DocumentLines(const QTextDocument* document) : m_document(document) {}
    int count() const override { return m_document->blockCount(); }
    QString line(int number) const override { return m_document->findBlockByNumber(number).text(); }

private:
    const QTextDocument* m_document;
};

HtmlSyntax::State stateBefore(const QTextBlock& block)
{
    const QTextBlock previous = block.previous();
    const int state = previous.isValid() ? previous.userState() : -1;
    return state < 0 ? HtmlSyntax::State::Text : HtmlSyntax::State(state);
}

} // namespace

HtmlSyntaxHighlighter::HtmlSyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(document))
{
    // Connected before the highlighter's own reaction, so that it never reads
    // a stale index; the recolouring of an enclosing tag comes after it.
    connect(document, &QTextDocument::contentsChange, this, [this] { m_closes.reset(); });
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, &HtmlSyntaxHighlighter::followEdit);
    setColors(Qt::darkBlue, Qt::darkGreen, Qt::gray);
}

void HtmlSyntaxHighlighter::setColors(const QColor& tag, const QColor& value, const QColor& bracket)
{
    m_tag.setForeground(tag);
    m_value.setForeground(value);
    m_bracket.setForeground(bracket);
}

QList<HtmlSyntax::Span> HtmlSyntaxHighlighter::spansOfBlock(const QTextBlock& block)
{
    if (!block.isValid())
        return {};
    if (m_statesPending)
        settleStates();
    const DocumentLines lines(document());
    return HtmlSyntax::colourLine(block.text(), stateBefore(block), lines, block.blockNumber(),
                                  m_closes)
        .spans;
}

QList<QColor> HtmlSyntaxHighlighter::colors() const
{
    return {m_tag.foreground().color(), m_value.foreground().color(),
            m_bracket.foreground().color()};
}

void HtmlSyntaxHighlighter::withoutFollowing(const std::function<void()>& setText)
{
    QTextDocument* text = document();
    // QSyntaxHighlighter colours every line of a change as it happens, which
    // is what this one change must not wait for.
    const char* const change = SIGNAL(contentsChange(int, int, int));
    const char* const reformat = SLOT(_q_reformatBlocks(int, int, int));
    const bool followed = text && disconnect(text, change, this, reformat);
    setText();
    if (followed)
        connect(text, change, this, reformat);
}

void HtmlSyntaxHighlighter::fillForColouringLater(const std::function<void()>& setText)
{
    withoutFollowing(setText);
    settleStates();
    m_waiting = 0;
}

void HtmlSyntaxHighlighter::startColouring()
{
    // A timer, not a call posted at once: the document was just shown, and
    // what that posted (its first paint) comes before the colours.
    if (m_waiting >= 0)
        QTimer::singleShot(1, this, &HtmlSyntaxHighlighter::colourSlice);
}

void HtmlSyntaxHighlighter::setTextColouringLater(const std::function<void()>& setText)
{
    withoutFollowing(setText);
    if (!document())
        return;
    m_statesPending = true;
    const bool start = m_waiting < 0;
    m_waiting = 0;
    if (start)
        QTimer::singleShot(0, this, &HtmlSyntaxHighlighter::colourSlice);
}

void HtmlSyntaxHighlighter::settleStates()
{
    m_statesPending = false;
    const QTextDocument* text = document();
    if (!text)
        return;
    const DocumentLines lines(text);
    HtmlSyntax::State state = HtmlSyntax::State::Text;
    for (QTextBlock block = text->firstBlock(); block.isValid(); block = block.next()) {
        state =
            HtmlSyntax::colourLine(block.text(), state, lines, block.blockNumber(), m_closes).end;
        block.setUserState(int(state));
    }
}

void HtmlSyntaxHighlighter::colourSlice()
{
    if (m_statesPending)
        settleStates();
    // Every line has its end state already: colouring one line leaves the
    // next as it is. Lines are found by number: edits between slices may
    // have taken any of them away.
    QTextBlock block =
        document() && m_waiting >= 0 ? document()->findBlockByNumber(m_waiting) : QTextBlock();
    QElapsedTimer slice;
    slice.start();
    while (block.isValid()) {
        // A run of lines at a time, the way QSyntaxHighlighter follows an
        // edit: rehighlightBlock() would lay out each line first, which
        // costs more than its colours and is thrown away by them.
        QTextBlock last = block;
        for (int k = 1; k < linesAtOnce && last.next().isValid(); ++k)
            last = last.next();
        const int from = block.position();
        if (!QMetaObject::invokeMethod(this, "_q_reformatBlocks", Qt::DirectConnection,
                                       Q_ARG(int, from), Q_ARG(int, 0),
                                       Q_ARG(int, last.position() - from))) {
            for (QTextBlock line = block; line != last.next(); line = line.next())
                rehighlightBlock(line);
        }
        block = last.next();
        if (slice.elapsed() >= sliceMs)
            break;
    }
    m_waiting = block.isValid() ? block.blockNumber() : -1;
    if (m_waiting >= 0)
        QTimer::singleShot(0, this, &HtmlSyntaxHighlighter::colourSlice);
}

void HtmlSyntaxHighlighter::highlightBlock(const QString& text)
{
    // An edit before the states are known: they are, before its line is coloured.
    if (m_statesPending)
        settleStates();
    const QTextBlock block = currentBlock();
    const DocumentLines lines(document());
    const HtmlSyntax::LineColours colours =
        HtmlSyntax::colourLine(text, stateBefore(block), lines, block.blockNumber(), m_closes);
    for (const HtmlSyntax::Span& span : colours.spans) {
        switch (span.kind) {
        case HtmlSyntax::Kind::Plain:
            break;
        case HtmlSyntax::Kind::Tag:
            setFormat(int(span.start), int(span.length), m_tag);
            break;
        case HtmlSyntax::Kind::Value:
            setFormat(int(span.start), int(span.length), m_value);
            break;
        case HtmlSyntax::Kind::Bracket:
            setFormat(int(span.start), int(span.length), m_bracket);
            break;
        }
    }
    setCurrentBlockState(int(colours.end));
}

void HtmlSyntaxHighlighter::followEdit(int position, int, int)
{
    const QTextBlock edited = document()->findBlock(position);
    if (!edited.isValid() || !HtmlSyntax::isInsideTag(stateBefore(edited)))
        return;
    QTextBlock first = edited.previous();
    while (first.previous().isValid() && HtmlSyntax::isInsideTag(stateBefore(first)))
        first = first.previous();
    for (QTextBlock block = first; block.isValid() && block != edited; block = block.next())
        rehighlightBlock(block);
}
