#pragma once

#include "AsyncDraftEditor.h"
#include "DraftEditor.h"
#include "EditorFormatting.h"
#include "EditorPageBuilder.h"
#include "ModelTypes.h"
#include "RichBlockMap.h"
#include "RichEditorPage.h"
#include "RichHtmlSerializer.h"
#include "RichSelectionState.h"
#include "RichSnapshotReading.h"
#include "RichStyleBar.h"
#include "WebContentView.h"

#include <QPointer>
#include <optional>

class DraftEditorHost;
class RichAttachments;
class RichDrops;
class RichEditorCommands;

// The WYSIWYG editor of a draft window: the post shown as an editable page
// built from the editor templates and the blog's rich template, its content
// given back as the post's HTML by the serializer.
//
// The page runs in another process, so everything here is asynchronous: the
// logic stays in C++, the DOM work is done by the page script (editor.js and
// the parts that follow it) in our isolated world, which reports changes, the
// selection state, double clicks and followed links over the web channel and
// answers calls with plain values (the content as a snapshot). Calls made
// while a page loads wait for it; answers from a page that was replaced
// meanwhile are dropped. The post's own scripts never run (the page is shown
// under the content policy).
class TKWebView : public EditableWebView,
                  public DraftEditor,
                  public AsyncDraftEditor,
                  public EditorFormatting {
    Q_OBJECT

public:
    explicit TKWebView(QWidget* parent = nullptr);
    ~TKWebView() override;

    // The draft window that owns the editor (not owned; it outlives the editor).
    void setDraft(DraftEditorHost* draft) { m_draft = draft; }
    DraftEditorHost* draft() const { return m_draft; }

    // The style bar that follows this editor and acts on it (not owned).
    void setStyleBar(RichStyleBar* bar);
    RichStyleBar* styleBar() const { return m_styleBar; }

    // Builds and shows the page for `source` (a stored body: attachments as
    // their keys) with the blog's rich template (null for the default one).
    // When a page template is missing nothing is shown and the content stays.
    void setSource(const QString& source, const TemplatePtr& richTemplate);
    // The alignment keyword of the template shown last.
    QString defaultAlignment() const { return m_defaultAlignment; }

    // The content serialized, with the selection mapped onto it; later,
    // once, or an error when the page sent nothing usable.
    using SerializedHandler =
        std::function<void(const PageAnswer<RichHtmlSerializer::Result>& answer)>;
    void plainSource(SerializedHandler then);
    // The content as the draft stores it: serialized, then pretty-printed;
    // later, once, or an error as above.
    using SourceHandler = std::function<void(const PageAnswer<QString>& answer)>;
    void source(SourceHandler then);
    // The content the page last sent by itself (a second after the last
    // change), serialized; empty before it has sent any. It is also handed
    // to the draft, pretty-printed as the draft stores it (pushContent).
    QString lastSnapshotHtml() const { return m_lastSnapshotHtml; }

    const RichSelectionState& selectionState() const { return m_selectionState; }
    // While off, selection changes leave the style bar alone.
    void setCanHandleSelChange(bool can) { m_canHandleSelChange = can; }

    // The style bar's commands, also for menus and keys; each one step of
    // the page's history.
    void applyStyle(EditorFormat style, bool on);
    // The selection's lines written right to left (or left to right).
    void setWritingDirection(bool rightToLeft);
    // An ordinary paste (the page takes what it may of the clipboard; files
    // on it become attachments at the caret).
    void paste();
    // The Edit menu's paste is ours (see paste()); the others the engine's.
    void triggerEditAction(EditAction action) override;
    // The commands of the menus, the keys and the style bar.
    RichEditorCommands* commands() const { return m_commands; }
    // The page the editor shows, as the editor's parts call it.
    RichEditorPage* editorPage() const { return m_editorPage; }
    // Enables the style bar when `enabled`, the editor is shown and a
    // selection lies in the content; disables it otherwise.
    void toggleStyleButtons(bool enabled);

    // Whether the user may change the content (formatters that take no HTML
    // keep it read-only); kept across loads.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The sheet of the draft's attachment `id`, as a double click on its
    // element opens it; nothing for an id that is no attachment.
    void showAttachmentSheet(const QString& id);

    // The attachments' elements and the drops and pastes the editor takes.
    RichAttachments* attachments() const { return m_attachments; }
    RichDrops* drops() const { return m_drops; }
    // For the parts: tells the draft the user changed the content.
    void reportEdit() { reportChange(); }

    // The widget the draft puts in its pane: the editor, or what holds it
    // with its style bar.
    void setEditorWidget(QWidget* widget) { m_editorWidget = widget; }

    // DraftEditor
    QWidget* editorWidget() override { return m_editorWidget ? m_editorWidget.data() : this; }
    void commitContent(TextHandler then) override;
    // AsyncDraftEditor
    void commitContent(ContentHandler then, FailureHandler failed) override;
    void setContent(const QString& content) override;
    void fetchSelection(TextHandler then) override;
    void replaceSelection(const QString& text) override;
    // In the page, before the replacement that follows on the same channel.
    void selectWholeContent() override;
    void applyCustomTag(const RVTag& tag) override;
    // Toggle the style where the selection is, as the style bar does.
    void bold() override;
    void italic() override;
    // One step of the page's own history; the engine's never runs.
    void undo() override;
    void redo() override;
    EditorEditState editState() const override;
    // The picture selected, or the movie or file link the selection lies in.
    QString selectedAttachmentKey() const override { return m_selectionState.attachmentKey; }
    bool canPasteAsEncoded() const override { return m_editable; }
    void pasteAsEncoded() override;
    // Links: the link tool's, made, wrapped or updated in the page.
    void insertURL(const EditorLink& link, const QString& text) override;
    // The selected picture, else the selected words.
    void fetchLinkText(TextHandler then) override;
    // The attachment's element in place of the selection.
    void insertAttachment(const AttachmentPtr& attachment) override;
    // Each file at the caret, as its element (entry files as links to their
    // stored posts), once it is ready; the window goes on meanwhile.
    void addImportedMedia(const QList<EditorImportItem>& items) override;
    bool isComposing() const override { return m_selectionState.composing; }

    // EditorFormatting
    bool canFormat() const override { return m_editable; }
    bool hasFormat(EditorFormat format) const override;
    void applyFormat(EditorFormat format) override;
    QMetaObject::Connection whenFormatsChange(QObject* context,
                                              std::function<void()> changed) override;
    void setButtonsEnabled(bool enabled) override { toggleStyleButtons(enabled); }

signals:
    void selectionStateChanged(const RichSelectionState& state);
    // The content the page sent by itself, serialized.
    void contentSnapshotted(const QString& html);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RichHtmlSerializer serializer() const;
    void selectionReported(const RichSelectionState& state);
    void snapshotReported(const QString& json);
    void followLink(const QUrl& url);

    // The snapshot the page sent by itself.
    std::optional<RichDomSnapshot> snapshotOf(const QString& json) const;
    // The post for a snapshot: untouched blocks as they were loaded, the
    // rest serialized.
    struct Stored {
        QList<RichBlockMap::Part> parts;
        QStringList temporaryKeys;
    };
    // The parts of a reading, its fresh runs written.
    Stored storedParts(RichSnapshotReading& reading) const;
    // The post for a snapshot the page answered, the draft's way (source()).
    void sourceOf(RichSnapshotReading reading, const SourceHandler& then);
    // The parts joined, those written anew pretty-printed; `then` once.
    void prettyPrinted(QList<RichBlockMap::Part> parts, TextHandler then);
    // Asks the page which pieces of the source its top-level nodes came from.
    void readLoadedBlocks();
    void watchForFocus(QObject* child);
    // The code of the dictionary the blog's language chooses, as for the
    // source view; empty when none is installed.
    QString spellingDictionary() const;
    // The engine and the page check spelling as the preference says.
    void followSpellingPreference();

    DraftEditorHost* m_draft = nullptr;
    RichEditorPage* m_editorPage;
    RichAttachments* m_attachments;
    RichDrops* m_drops;
    RichEditorCommands* m_commands;
    QPointer<RichStyleBar> m_styleBar;
    EditorPageBuilder m_builder;
    TemplatePtr m_template;
    QString m_defaultAlignment;
    RichSelectionState m_selectionState;
    QString m_lastSnapshotHtml;
    // The source last loaded (keys as stored), its pieces in it, and once the page said where they
    // went, the map of its blocks.
    QString m_loadedSource;
    QList<qsizetype> m_pieceLengths;
    RichSnapshotReading::MapFuture m_blockMap; // shared with the reading thread
    quint64 m_loadGeneration = 0;
    // The blog's language and the dictionary chosen for it.
    struct SpellingChoice {
        QString language;
        QString code;
    };
    mutable std::optional<SpellingChoice> m_spelling;
    bool m_canHandleSelChange = true;
    bool m_editable = true;
    bool m_restarting = false; // the renderer died; its page is being shown again
    QPointer<QWidget> m_editorWidget;
};
