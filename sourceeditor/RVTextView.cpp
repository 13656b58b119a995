#include "RVTextView.h"

#include "Attachment.h"
#include "CloseTagScanner.h"
#include "DraftEditorHost.h"
#include "EditorDrops.h"
#include "HtmlSyntaxHighlighter.h"
#include "PreferenceNews.h"
#include "RVTag.h"
#include "SourceViewDocument.h"
#include "SourceViewDrops.h"
#include "SourceViewMenu.h"
#include "SourceViewRuns.h"
#include "SourceViewSpelling.h"
#include "SourceViewStyle.h"
#include "SourceViewValidation.h"
#include "StringExtensions.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

const char* const RVTextView::StoredMimeType = "application/x-plumet-stored-html";

namespace {

using AttachmentRuns::Run;

// A key press that types text (or a line break, or a tab) into the view.
bool typesText(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t'));
}

} // namespace

QString RVTextView::lineFeeds(QString text)
{
    // One pass, and no copy when no line end needs changing: a long post's
    // text comes through here at every switch of editor.
    const auto isLineEnd = [](QChar c) { return c == u'\r' || c == QChar::ParagraphSeparator; };
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    const QChar* first = std::find_if(begin, end, isLineEnd);
    if (first == end)
        return text;
    QChar* out = text.data() + (first - begin); // detaches once
    const QChar* in = out;
    const QChar* const last = text.constData() + text.size();
    while (in != last) {
        const QChar c = *in++;
        if (c == u'\r') {
            if (in != last && *in == u'\n')
                ++in;
            *out++ = u'\n';
        } else {
            *out++ = c == QChar::ParagraphSeparator ? QChar(u'\n') : c;
        }
    }
    text.truncate(out - text.constData());
    return text;
}

RVTextView::RVTextView(QWidget* parent)
    : QPlainTextEdit(parent), m_runs(std::make_unique<SourceViewRuns>(*this, m_state)),
      m_document(std::make_unique<SourceViewDocument>(*this, m_state, *m_runs)),
      m_validation(
          std::make_unique<SourceViewValidation>(*this, [this] { refreshExtraSelections(); })),
      m_spelling(std::make_unique<SourceViewSpelling>(*this, [this] { refreshExtraSelections(); })),
      m_menu(std::make_unique<SourceViewMenu>(*this, *m_runs, *m_spelling)),
      m_style(std::make_unique<SourceViewStyle>(*this)),
      m_drops(std::make_unique<SourceViewDrops>(*this, *m_runs))
{
    setUndoRedoEnabled(true);
    m_state.highlighter = new HtmlSyntaxHighlighter(document());
    // Nothing is left pending: every later change is coloured as it happens.
    m_state.highlighter->rehighlight();
    connect(document(), &QTextDocument::contentsChange, this, &RVTextView::textEdited);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &RVTextView::snapSelection);
    connect(this, &QPlainTextEdit::selectionChanged, this, &RVTextView::snapSelection);

    viewport()->setMouseTracking(true);
    m_style->readPreference();
    m_spelling->readPreference();
    connect(&PreferenceNews::sharedInstance(), &PreferenceNews::preferenceChanged, this,
            [this](const QString& key) {
                if (key == QLatin1String("no_alias")) {
                    m_style->setNoAntiAlias(UserDefaults::sharedInstance().boolean(key));
                } else if (key == QLatin1String("spell_check")) {
                    const QVariant on = UserDefaults::sharedInstance().value(key);
                    m_spelling->setContinuousSpellChecking(!on.isValid() || on.toBool());
                }
            });
    m_style->setDefaults(false);
}

RVTextView::~RVTextView()
{
    m_runs->stopObservingAll();
}

// --- settings ---------------------------------------------------------------

void RVTextView::setDraft(DraftEditorHost* draft)
{
    m_draft = draft;
    m_style->setDefaults(false);
    setCurrentCharFormat(QTextCharFormat());
}

// --- text in and out --------------------------------------------------------

QString RVTextView::shownText() const
{
    return lineFeeds(document()->toRawText());
}

void RVTextView::setString(const QString& text)
{
    ++m_state.quiet;
    m_runs->stopObservingAll();
    m_validation->clearErrorHighlight();

    const QString stored = lineFeeds(text);
    QList<AttachmentPtr> attachments;
    const AttachmentRuns::Shown shown = m_runs->shownForm(stored, attachments);

    if (m_document->take(shown)) {
        connect(document(), &QTextDocument::contentsChange, this, &RVTextView::textEdited);
    } else {
        document()->setUndoRedoEnabled(false);
        // A long text shows at once, and takes its colours a slice at a time.
        if (shown.text.size() > SourceViewDocument::colourLaterFrom)
            m_state.highlighter->setTextColouringLater([&] { setPlainText(shown.text); });
        else
            setPlainText(shown.text);
        QTextCursor cursor(document());
        for (const Run& run : shown.runs) {
            cursor.setPosition(int(run.start));
            cursor.setPosition(int(run.end()), QTextCursor::KeepAnchor);
            cursor.setCharFormat(m_runs->runFormat(run.key));
        }
        document()->setUndoRedoEnabled(true);
    }
    m_runs->observePlaced(shown, attachments);
    m_lastSelection = {};
    setCurrentCharFormat(QTextCharFormat());
    m_runs->plainTypingAtCaret();
    --m_state.quiet;
    m_spelling->schedule();
}

QString RVTextView::string() const
{
    return m_runs->storedText(0, document()->characterCount() - 1);
}

QString RVTextView::storedSelection() const
{
    const QTextCursor cursor = textCursor();
    return m_runs->storedText(cursor.selectionStart(), cursor.selectionEnd());
}

// --- commands ---------------------------------------------------------------

void RVTextView::replaceSelectionWith(const QString& stored, qsizetype back)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    m_runs->insertStored(cursor, stored);
    cursor.endEditBlock();
    cursor.setPosition(int(cursor.position() - back));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void RVTextView::bold()
{
    const QString selection = storedSelection();
    const QString close = QStringLiteral("</strong>");
    replaceSelectionWith(QStringLiteral("<strong>") + selection + close,
                         selection.isEmpty() ? 0 : close.size());
}

void RVTextView::italic()
{
    const QString selection = storedSelection();
    const QString close = QStringLiteral("</em>");
    replaceSelectionWith(QStringLiteral("<em>") + selection + close,
                         selection.isEmpty() ? 0 : close.size());
}

void RVTextView::applyCustomTag(const RVTag& tag)
{
    const QString selection = storedSelection();
    const QString clipboard = QGuiApplication::clipboard()->text();
    const QString markup = tag.markupString(selection, clipboard);
    qsizetype back = 0;
    if (!selection.isEmpty()) {
        // Just before the closing text: the end tag, or a custom tag's own
        // closing text.
        if (tag.custom())
            back = std::min(tag.customClose().size(), markup.size());
        else if (tag.closeTag())
            back = std::min(tag.openTag().size() + 3, markup.size());
    }
    replaceSelectionWith(markup, back);
}

void RVTextView::customReplaceText(const QString& text)
{
    replaceSelectionWith(text, 0);
}

void RVTextView::insertLink(const QString& markupStart, const QString& markupEnd,
                            const QString& text)
{
    const QString selection = storedSelection();
    replaceSelectionWith(markupStart + (selection.isEmpty() ? text : selection) + markupEnd, 0);
}

QString RVTextView::selectedMarkup() const
{
    const QString selection = storedSelection();
    return selection.isEmpty() ? QString() : selection;
}

void RVTextView::customInsertText(const QString& text)
{
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int length = selection.selectionEnd() - start;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.insertText(lineFeeds(text), QTextCharFormat());
    setSelectedRange(cursor.position(), length);
}

void RVTextView::closeOpenTag()
{
    const QString tag = CloseTagScanner::closingTag(shownText(), textCursor().selectionEnd());
    if (!tag.isEmpty())
        customInsertText(tag);
}

void RVTextView::setSelectedRange(qsizetype start, qsizetype length)
{
    const qsizetype textLength = document()->characterCount() - 1;
    if (start < 0 || start > textLength)
        return;
    if (length < 0 || start + length > textLength)
        length = 0;
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void RVTextView::refreshExtraSelections()
{
    setExtraSelections(m_spelling->marks() + m_validation->errorMarks());
}

// --- editing ----------------------------------------------------------------

bool RVTextView::refusesDeletion(qsizetype start, qsizetype length) const
{
    return length == 1 && start >= 0 && m_runs->runAt(start).has_value();
}

void RVTextView::snapSelection()
{
    if (m_snapping)
        return;
    QTextCursor cursor = textCursor();
    const qsizetype anchor = cursor.anchor();
    const qsizetype position = cursor.position();
    const CaretSnapping::Range proposed{std::min(anchor, position), std::abs(position - anchor)};
    const CaretSnapping::Range snapped =
        CaretSnapping::snap(m_lastSelection, proposed, document()->characterCount() - 1,
                            [this](qsizetype index) -> std::optional<CaretSnapping::Range> {
                                if (const std::optional<Run> run = m_runs->runAt(index))
                                    return CaretSnapping::Range{run->start, run->length};
                                return std::nullopt;
                            });
    if (snapped != proposed) {
        m_snapping = true;
        const bool forward = position >= anchor;
        cursor.setPosition(int(forward ? snapped.start : snapped.end()));
        cursor.setPosition(int(forward ? snapped.end() : snapped.start), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        m_snapping = false;
    }
    m_lastSelection = snapped;
    m_runs->plainTypingAtCaret();
}

void RVTextView::textEdited()
{
    if (m_state.quiet)
        return;
    m_validation->clearErrorHighlight();
    if (document()->isEmpty())
        setCurrentCharFormat(QTextCharFormat());
    m_spelling->schedule();
    reportChange();
}

void RVTextView::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype length = cursor.selectionEnd() - start;
    const bool plainKey =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    bool refused = false;
    if (event->key() == Qt::Key_Backspace && plainKey)
        refused = length ? refusesDeletion(start, length) : refusesDeletion(start - 1, 1);
    else if (event->key() == Qt::Key_Delete && plainKey)
        refused = refusesDeletion(start, length ? length : 1);
    else if (event->matches(QKeySequence::Cut))
        refused = refusesDeletion(start, length);
    if (refused) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (typesText(event) && cursor.hasSelection() && cursor.charFormat().isAnchor()) {
        // Typing over a selection that ends in a run: the run goes, the typed
        // text stays plain, in one step.
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        setTextCursor(cursor);
        setCurrentCharFormat(QTextCharFormat());
        QPlainTextEdit::keyPressEvent(event);
        cursor.endEditBlock();
    } else {
        if (typesText(event))
            m_runs->plainTypingAtCaret();
        QPlainTextEdit::keyPressEvent(event);
    }
}

void RVTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty())
        m_runs->plainTypingAtCaret();
    QPlainTextEdit::inputMethodEvent(event);
}

bool RVTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasFormat(QString::fromLatin1(StoredMimeType)) || source->hasText() ||
           source->hasImage() || !EditorDrops::localFiles(source).isEmpty();
}

QMimeData* RVTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(lineFeeds(cursor.selectedText()));
    data->setData(QString::fromLatin1(StoredMimeType), storedSelection().toUtf8());
    return data;
}

void RVTextView::insertFromMimeData(const QMimeData* source)
{
    const QString storedType = QString::fromLatin1(StoredMimeType);
    const bool stored = source->hasFormat(storedType);
    if (!stored && m_drops->paste(source))
        return;
    const QString text = stored ? QString::fromUtf8(source->data(storedType)) : source->text();
    if (text.isEmpty() && !stored)
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (stored)
        m_runs->insertStored(cursor, text);
    else
        cursor.insertText(lineFeeds(text), QTextCharFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// --- mouse and menus --------------------------------------------------------

void RVTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = m_menu->menuAt(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void RVTextView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void RVTextView::mouseMoveEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton)
        viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty()
                                  ? Qt::IBeamCursor
                                  : Qt::PointingHandCursor);
}

void RVTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    const QPoint position = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !m_draft ||
        (position - m_pressPosition).manhattanLength() > QApplication::startDragDistance())
        return;
    const QString key = anchorAt(position);
    if (!key.isEmpty())
        m_draft->displayAttachmentSheet(key);
}

bool RVTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString key = anchorAt(help->pos());
        if (key.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_runs->runFormat(key).toolTip(), viewport());
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

QList<QTextBlock> RVTextView::blocksInView() const
{
    QList<QTextBlock> shown;
    const QPointF offset = contentOffset();
    const qreal bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > bottom)
            break;
        shown.append(block);
    }
    return shown;
}

void RVTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    m_spelling->schedule();
}

void RVTextView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!m_drops->framing())
        return;
    // A drop the view takes itself: its visible area framed.
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void RVTextView::dragEnterEvent(QDragEnterEvent* event)
{
    m_drops->dragEnter(event);
    if (!m_drops->framing())
        QPlainTextEdit::dragEnterEvent(event);
}

void RVTextView::dragMoveEvent(QDragMoveEvent* event)
{
    m_drops->dragMove(event);
    if (!m_drops->framing())
        QPlainTextEdit::dragMoveEvent(event);
}

void RVTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_drops->dragLeave(event);
    QPlainTextEdit::dragLeaveEvent(event);
}

void RVTextView::dropEvent(QDropEvent* event)
{
    if (!m_drops->drop(event))
        QPlainTextEdit::dropEvent(event);
}

// --- attachments ------------------------------------------------------------

void RVTextView::addImportedMedia(const QList<EditorImportItem>& items)
{
    QStringList paths, captions;
    for (const EditorImportItem& item : items) {
        paths.append(item.path);
        captions.append(item.caption);
    }
    m_drops->addImportedMedia(EditorDrops::itemsForPaths(paths, captions));
}

void RVTextView::insertAttachment(const AttachmentPtr& attachment)
{
    if (!attachment)
        return;
    customReplaceText(
        attachment->generateMarkup(false, m_draft ? m_draft->imageTemplate() : nullptr));
}

// --- the draft's editor -----------------------------------------------------

void RVTextView::commitContent(TextHandler then)
{
    if (then)
        then(string());
}

void RVTextView::setContent(const QString& content)
{
    setString(content);
}

void RVTextView::fetchSelection(TextHandler then)
{
    if (then)
        then(storedSelection());
}

void RVTextView::replaceSelection(const QString& text)
{
    customReplaceText(text);
}

void RVTextView::undo()
{
    QPlainTextEdit::undo();
}

void RVTextView::redo()
{
    QPlainTextEdit::redo();
}

EditorEditState RVTextView::editState() const
{
    EditorEditState state;
    state.canUndo = !isReadOnly() && document()->isUndoAvailable();
    state.canRedo = !isReadOnly() && document()->isRedoAvailable();
    state.hasSelection = textCursor().hasSelection();
    state.editable = !isReadOnly();
    return state;
}

QString RVTextView::selectedAttachmentKey() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    if (start < end) {
        for (const Run& run : m_runs->linkRuns()) {
            if (run.start >= start && run.start < end)
                return run.key;
        }
        return {};
    }
    if (start > 0) {
        if (const std::optional<Run> before = m_runs->runAt(start - 1))
            return before->key;
    }
    const std::optional<Run> after = m_runs->runAt(start);
    return after ? after->key : QString();
}

void RVTextView::pasteAsEncoded()
{
    const QClipboard* clipboard = QApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (isReadOnly() || text.isEmpty())
        return;
    replaceSelection(rv::encodeXML(text));
}
