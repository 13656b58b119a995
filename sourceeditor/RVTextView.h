// The HTML source view of a draft window: its text, caret and commands.
#pragma once

#include "AttachmentImport.h"
#include "AttachmentRuns.h"
#include "CaretSnapping.h"
#include "DraftEditor.h"
#include "ModelTypes.h"
#include "TextViewState.h"

#include <QPlainTextEdit>
#include <memory>
#include <optional>

class DraftEditorHost;
class HtmlSyntaxHighlighter;
class QTextBlock;
class SourceViewDocument;
class SourceViewDrops;
class SourceViewMenu;
class SourceViewRuns;
class SourceViewSpelling;
class SourceViewStyle;
class SourceViewValidation;

// The HTML source view of a draft window: the post body edited as HTML, in
// the colours of the blog's HTML template.
//
// Each attachment of the draft that is not yet uploaded shows as its markup
// in an attachment run: the characters carry the attachment's key as their
// link (and a tool tip), a click opens the attachment's settings, and the
// caret never rests inside one. string() gives the body back with each run
// collapsed to its key. Single-character deletions inside a run are refused,
// so a run is removed only whole. Typed and pasted text is always plain: it
// never joins a run and never brings a link of its own; only the draft's own
// attachments become runs.
//
// Colours, spelling marks and the validation error's highlight are shown
// over the text and never enter it, its undo history or a copy.
//
// The view keeps the text, the caret and the commands; its parts keep the
// rest, and callers ask them directly: runs() (the attachment runs),
// textStyle() (font and colours), spelling(), validation(), menu(), drops()
// (pastes, drops and added files) and nextDocument() (a long text made ready
// beside the window). What the parts share with the view is its
// TextViewState.
class RVTextView : public QPlainTextEdit, public DraftEditor {
    Q_OBJECT
public:
    enum class LinkCommand { Open, Edit, Remove };

    explicit RVTextView(QWidget* parent = nullptr);
    ~RVTextView() override;

    // The draft window (not owned; it outlives the view). Takes its template.
    void setDraft(DraftEditorHost* draft);
    DraftEditorHost* draft() const { return m_draft; }

    // The parts of the view.
    SourceViewRuns& runs() const { return *m_runs; }
    SourceViewStyle& textStyle() const { return *m_style; }
    SourceViewSpelling& spelling() const { return *m_spelling; }
    SourceViewValidation& validation() const { return *m_validation; }
    SourceViewMenu& menu() const { return *m_menu; }
    SourceViewDrops& drops() const { return *m_drops; }
    SourceViewDocument& nextDocument() const { return *m_document; }

    // `text` with line feeds for every kind of line end.
    static QString lineFeeds(QString text);

    // The body in its stored form, in and out.
    void setString(const QString& text);
    QString string() const;
    // The text as shown, line feeds between lines.
    QString shownText() const;

    // Markup commands, each one step the user can undo.
    void bold() override;
    void italic() override;
    void applyCustomTag(const RVTag& tag) override;
    // Replaces the selection, caret after the new text. Keys of the draft's
    // attachments in `text` show as their runs.
    void customReplaceText(const QString& text);
    // Wraps the selection in a link's two halves, or puts `text` between
    // them when nothing is selected (the link tool's text, already markup);
    // the caret ends after the link. One step to undo.
    void insertLink(const QString& markupStart, const QString& markupEnd,
                    const QString& text) override;
    // The selection in its stored form; null when nothing is selected.
    QString selectedMarkup() const;
    // Inserts `text` before the selection, which stays selected.
    void customInsertText(const QString& text);
    // Inserts the end tag of the innermost element open before the selection.
    void closeOpenTag();
    // Selects, when `start` lies in the text; a range running past the end
    // becomes a caret at `start`. Scrolls it into view.
    void setSelectedRange(qsizetype start, qsizetype length);

    // Attaches each file (or library attachment, by key) at the caret, as
    // drops().addImportedMedia() does.
    void addImportedMedia(const QList<EditorImportItem>& items) override;
    // The attachment's markup in place of the selection (a picture from the
    // web: already on a server, so plain text), the caret after it.
    void insertAttachment(const AttachmentPtr& attachment) override;

    // The colourer of the current document.
    HtmlSyntaxHighlighter* highlighter() const { return m_state.highlighter; }
    // The lines shown, partly shown ones too, first to last.
    QList<QTextBlock> blocksInView() const;

    // DraftEditor
    QWidget* editorWidget() override { return this; }
    void commitContent(TextHandler then) override;
    void setContent(const QString& content) override;
    void fetchSelection(TextHandler then) override;
    void replaceSelection(const QString& text) override;
    void undo() override;
    void redo() override;
    EditorEditState editState() const override;
    // The first run the selection holds; for a caret, the run it touches
    // (the one before it first).
    QString selectedAttachmentKey() const override;
    bool canPasteAsEncoded() const override { return !isReadOnly(); }
    // The clipboard's text with "&", "<", ">" and the double quote escaped.
    void pasteAsEncoded() override;

    // The clipboard form of a selection that keeps attachment runs: the
    // stored form, as UTF-8.
    static const char* const StoredMimeType;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString storedSelection() const;
    // Replaces the selection with stored text; the caret ends `back`
    // characters before the end of the new text.
    void replaceSelectionWith(const QString& stored, qsizetype back);
    bool refusesDeletion(qsizetype start, qsizetype length) const;
    void snapSelection();
    void textEdited();
    void refreshExtraSelections();

    DraftEditorHost* m_draft = nullptr;
    TextViewState m_state;
    std::unique_ptr<SourceViewRuns> m_runs;
    std::unique_ptr<SourceViewDocument> m_document;
    std::unique_ptr<SourceViewValidation> m_validation;
    std::unique_ptr<SourceViewSpelling> m_spelling;
    std::unique_ptr<SourceViewMenu> m_menu;
    std::unique_ptr<SourceViewStyle> m_style;
    std::unique_ptr<SourceViewDrops> m_drops;
    CaretSnapping::Range m_lastSelection;
    bool m_snapping = false;
    QPoint m_pressPosition;
};
