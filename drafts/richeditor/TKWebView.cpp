#include "TKWebView.h"

#include "Attachment.h"
#include "Blog.h"
#include "DesktopLinks.h"
#include "DraftEditorHost.h"
#include "EditorDrops.h"
#include "Entry.h"
#include "EntryRenderer.h"
#include "HtmlTidy.h"
#include "PreferenceNews.h"
#include "RVTag.h"
#include "RichAttachmentMarkup.h"
#include "RichAttachments.h"
#include "RichDrops.h"
#include "RichEditorCommands.h"
#include "RichEditorLog.h"
#include "RichEditorMenu.h"
#include "RichEditorPage.h"
#include "RichEditorScript.h"
#include "SpellDictionaries.h"
#include "StringExtensions.h"
#include "Template.h"
#include "UserDefaults.h"
#include "WebContent.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

// Spelling is checked as the user's preference says, and when it says nothing.
bool checksSpelling()
{
    const QVariant on = UserDefaults::sharedInstance().value(u"spell_check"_s);
    return !on.isValid() || on.toBool();
}

} // namespace

TKWebView::TKWebView(QWidget* parent)
    : EditableWebView(parent), m_editorPage(new RichEditorPage(*contentPage(), this)),
      m_attachments(new RichAttachments(*this)), m_drops(new RichDrops(*this, *m_attachments)),
      m_commands(new RichEditorCommands(*this))
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
    WebContentPage* page = contentPage();
    page->addPageScript(u"plumet-editor"_s, RichEditorScript::text());
    page->setLinkHandler([this](const QUrl& url) {
        followLink(url);
        return true;
    });
    connect(m_editorPage, &RichEditorPage::contentChanged, this, [this] { reportChange(); });
    connect(m_editorPage, &RichEditorPage::selectionStateChanged, this,
            &TKWebView::selectionReported);
    connect(m_editorPage, &RichEditorPage::snapshotTaken, this, &TKWebView::snapshotReported);
    connect(m_editorPage, &RichEditorPage::elementDoubleClicked, this,
            &TKWebView::showAttachmentSheet);
    connect(m_editorPage, &RichEditorPage::linkFollowed, this,
            [this](const QString& url) { followLink(QUrl(url)); });
    connect(m_editorPage, &RichEditorPage::imageResizeAsked, m_attachments,
            &RichAttachments::resized);
    connect(m_editorPage, &RichEditorPage::plainImageDoubleClicked, m_attachments,
            &RichAttachments::plainImageDoubleClicked);
    connect(m_editorPage, &RichEditorPage::pictureWasPasted, m_drops,
            &RichDrops::pasteFilesOrPicture);
    connect(m_editorPage, &RichEditorPage::noticed, m_commands, &RichEditorCommands::notice);
    connect(page, &WebContentPage::documentReady, this, [this] {
        if (!m_editable)
            m_editorPage->setEditable(false);
        followSpellingPreference();
        readLoadedBlocks();
        if (std::exchange(m_restarting, false))
            reportRecovered();
    });
    connect(&PreferenceNews::sharedInstance(), &PreferenceNews::preferenceChanged, this,
            [this](const QString& key) {
                if (key == u"spell_check"_s)
                    followSpellingPreference();
            });
    // The engine's widget that takes the keys comes and goes with the page's
    // renderer; whichever it is, its focus is watched.
    for (QObject* child : children())
        watchForFocus(child);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // The page is shown again as it was loaded: what was typed is
                // gone with the renderer. The draft keeps the last snapshot and
                // gives it back once the page is ready.
                m_restarting = true;
                reportFailure(tr("The rich editor's page stopped (code %1).").arg(exitCode));
            });
}

QString TKWebView::spellingDictionary() const
{
    QString language;
    if (m_draft) {
        if (Entry* entry = m_draft->entryBeingEdited()) {
            if (auto* blog = dynamic_cast<Blog*>(entry->parentBlog()))
                language = blog->language();
        }
    }
    // Listing the installed dictionaries reads folders: once per language, not per focus.
    if (!m_spelling || m_spelling->language != language) {
        const auto dictionary = SpellDictionaries::dictionaryFor(language);
        m_spelling = SpellingChoice{language, dictionary ? dictionary->code : QString()};
    }
    return m_spelling->code;
}

void TKWebView::followSpellingPreference()
{
    // The engine checks every editable page of the program with one
    // dictionary: the blog's of the editor shown or typed in last.
    const bool on = checksSpelling();
    WebContent::setSpellChecking(on, spellingDictionary());
    m_editorPage->setSpellChecking(on);
}

void TKWebView::setEditable(bool editable)
{
    m_editable = editable;
    m_editorPage->setEditable(editable);
    toggleStyleButtons(true);
}

TKWebView::~TKWebView() = default;

void TKWebView::setStyleBar(RichStyleBar* bar)
{
    if (m_styleBar)
        disconnect(m_styleBar, nullptr, this, nullptr);
    m_styleBar = bar;
    if (!bar)
        return;
    connect(bar, &RichStyleBar::styleRequested, this, &TKWebView::applyStyle);
    bar->showState(m_selectionState, m_defaultAlignment);
    toggleStyleButtons(true);
}

namespace {

// The page's content for a source, and the pieces untouched blocks keep:
// made beside the window, from copies.
struct PreparedContent {
    QString shown;
    QString blocks;
    QList<qsizetype> sourcePieces;
};

PreparedContent preparedContent(const QString& source,
                                const QList<std::pair<QString, QString>>& markup,
                                const QSet<QString>& temporaryKeys)
{
    // The pieces of the source that untouched blocks keep. Attachments are
    // shown with their markup in place of their keys: the page cuts the text
    // it shows, and each piece keeps the stored bytes it came from, keys and
    // all; a cut inside an attachment's markup is no cut.
    QList<RichBlockMap::Substitution> substitutions;
    PreparedContent prepared;
    prepared.shown = EditorPageBuilder::mainContent(source, markup, &substitutions);
    // The serializer writes a temporary attachment as its finished markup:
    // a block kept with its key would keep a key nothing stands for.
    const bool temporary = std::any_of(
        substitutions.cbegin(), substitutions.cend(), [&](const RichBlockMap::Substitution& s) {
            return temporaryKeys.contains(source.mid(s.sourceStart, s.sourceLength));
        });
    RichBlockMap::Pieces pieces;
    if (!source.trimmed().isEmpty() && !temporary)
        pieces = RichBlockMap::mapPieces(RichBlockMap::pieceLengths(prepared.shown), substitutions);
    if (pieces.shown.size() < 2)
        return prepared;
    prepared.blocks = QUuid::createUuid().toString(QUuid::Id128);
    for (const qsizetype length : std::as_const(pieces.shown))
        prepared.blocks += u' ' + QString::number(length);
    prepared.sourcePieces = std::move(pieces.source);
    return prepared;
}

} // namespace

void TKWebView::setSource(const QString& source, const TemplatePtr& richTemplate)
{
    m_template = richTemplate ? richTemplate : Template::defaultRichTemplate();
    QList<std::pair<QString, QString>> markup;
    QSet<QString> temporaryKeys;
    if (m_draft) {
        for (const AttachmentPtr& attachment : m_draft->allAttachments()) {
            if (!attachment)
                continue;
            markup.append({attachment->uniqueID(), RichAttachmentMarkup::element(*attachment)});
            if (m_draft->isTemporaryAttachment(attachment->uniqueID()))
                temporaryKeys.insert(attachment->uniqueID());
        }
    }
    m_attachments->stopFollowingAll();
    m_attachments->followAttachmentsOf(source);
    std::optional<EditorPageBuilder::Frame> frame = m_builder.frame(*m_template);
    if (!frame)
        return; // the missing template is logged; the content shown stays
    ++m_loadGeneration;
    m_blockMap = {};
    m_loadedSource = source;
    m_pieceLengths.clear();
    m_defaultAlignment = frame->defaultAlignment;
    m_selectionState = {};
    m_lastSnapshotHtml.clear();
    // A long post's content and page take the GUI thread tens of
    // milliseconds to make: they are made beside the window, and calls made
    // from now on wait for the page as for any document shown.
    auto pieces = std::make_shared<QList<qsizetype>>();
    const quint64 generation = m_loadGeneration;
    contentPage()->showMadeDocument(
        [source, markup = std::move(markup), temporaryKeys = std::move(temporaryKeys),
         frame = std::move(*frame), pieces] {
            PreparedContent prepared = preparedContent(source, markup, temporaryKeys);
            *pieces = std::move(prepared.sourcePieces);
            return EditorPageBuilder::filled(frame, prepared.shown, prepared.blocks).html;
        },
        WebContentPage::Content::Post,
        [this, generation, pieces] {
            if (generation == m_loadGeneration)
                m_pieceLengths = std::move(*pieces);
        });
}

RichHtmlSerializer TKWebView::serializer() const
{
    DraftEditorHost* draft = m_draft;
    return RichHtmlSerializer(
        [draft](const QString& id) -> std::optional<RichHtmlSerializer::AttachmentText> {
            if (!draft || id.isEmpty())
                return std::nullopt;
            const AttachmentPtr attachment = draft->attachmentForKey(id);
            if (!attachment)
                return std::nullopt;
            // A picture of the post the user opened as an attachment goes
            // back as its finished markup; a listed attachment as its key.
            if (draft->isTemporaryAttachment(id))
                return RichHtmlSerializer::AttachmentText{
                    attachment->generateMarkup(false, draft->imageTemplate()), true};
            return RichHtmlSerializer::AttachmentText{id, false};
        });
}

std::optional<RichDomSnapshot> TKWebView::snapshotOf(const QString& json) const
{
    QString error = QStringLiteral("it is not a snapshot");
    std::optional<RichDomSnapshot> snapshot = RichDomSnapshot::fromJson(json.toUtf8(), &error);
    if (!snapshot)
        qCWarning(lcRichEditor) << "The editor page sent no usable content:" << error;
    return snapshot;
}

TKWebView::Stored TKWebView::storedParts(RichSnapshotReading& reading) const
{
    Stored stored;
    const RichDomSnapshot& snapshot = *reading.snapshot;
    if (!reading.spliced) {
        RichHtmlSerializer::Result result = serializer().serialize(snapshot);
        stored.temporaryKeys = result.temporaryKeys;
        if (!result.html.isEmpty())
            stored.parts.append({result.html, true});
        return stored;
    }
    const RichHtmlSerializer writer = serializer();
    for (const RichSnapshotReading::Fresh& run : std::as_const(reading.fresh)) {
        RichHtmlSerializer::Result result = writer.serialize(snapshot, run.first, run.count);
        stored.temporaryKeys += result.temporaryKeys;
        reading.parts[run.part].text = result.html;
    }
    stored.parts = std::move(reading.parts);
    // The ends of the post are trimmed where they were written anew.
    if (!stored.parts.isEmpty() && stored.parts.first().fresh)
        stored.parts.first().text = stored.parts.first().text.trimmed();
    if (!stored.parts.isEmpty() && stored.parts.last().fresh)
        stored.parts.last().text = stored.parts.last().text.trimmed();
    return stored;
}

void TKWebView::readLoadedBlocks()
{
    if (m_pieceLengths.isEmpty())
        return;
    QPointer<TKWebView> self(this);
    const quint64 generation = m_loadGeneration;
    m_editorPage->loadedBlocks(
        [self, generation](const PageAnswer<RichEditorPage::LoadedBlocks>& answer) {
            if (!self || self->m_loadGeneration != generation || !answer.value)
                return; // the page could not keep the pieces apart
            // Made beside the window: a long post's markup is read whole for it.
            const RichEditorPage::LoadedBlocks& blocks = *answer.value;
            self->m_blockMap = RichSnapshotReading::makeMapLater(
                self->m_loadedSource, self->m_pieceLengths, blocks.nodePieces, blocks.html);
        });
}

void TKWebView::plainSource(SerializedHandler then)
{
    QPointer<TKWebView> self(this);
    m_editorPage->snapshot([self,
                            then = std::move(then)](const PageAnswer<RichDomSnapshot>& answer) {
        if (!self || !then)
            return;
        if (!answer.value) {
            qCWarning(lcRichEditor) << "The editor page sent no usable content:" << answer.error;
            then(PageAnswer<RichHtmlSerializer::Result>::failed(answer.error));
            return;
        }
        then(PageAnswer<RichHtmlSerializer::Result>::of(
            self->serializer().serialize(*answer.value)));
    });
}

void TKWebView::prettyPrinted(QList<RichBlockMap::Part> parts, TextHandler then)
{
    // Only what was written anew is pretty-printed, beside the window and
    // within the draft's wait for the content; the rest keeps its bytes.
    struct Join {
        QList<RichBlockMap::Part> parts;
        int waiting = 0;
        TextHandler then;
    };
    auto join = std::make_shared<Join>(Join{std::move(parts), 0, std::move(then)});
    for (const RichBlockMap::Part& part : join->parts) {
        if (part.fresh && !part.text.trimmed().isEmpty())
            ++join->waiting;
    }
    const bool writtenAnew = m_loadedSource.trimmed().isEmpty();
    if (join->waiting == 0) {
        if (join->then)
            join->then(RichBlockMap::join(join->parts));
        return;
    }
    for (qsizetype k = 0; k < join->parts.size(); ++k) {
        const RichBlockMap::Part& part = join->parts[k];
        if (!part.fresh || part.text.trimmed().isEmpty())
            continue;
        const QString written = part.text;
        HtmlTidy::prettyPrintLater(
            written, this,
            [join, k, written, writtenAnew](const QString& pretty) {
                // What Tidy adds around a run is not the post's; a post begun
                // empty is Tidy's as it stands.
                QString text = pretty;
                if (!writtenAnew && (written.isEmpty() || !written.back().isSpace()))
                    while (!text.isEmpty() && text.back().isSpace())
                        text.chop(1);
                if (!writtenAnew && (written.isEmpty() || !written.front().isSpace()))
                    while (!text.isEmpty() && text.front().isSpace())
                        text.remove(0, 1);
                join->parts[k].text = text;
                if (--join->waiting == 0 && join->then)
                    join->then(RichBlockMap::join(join->parts));
            },
            1000);
    }
}

void TKWebView::source(SourceHandler then)
{
    // A long post's snapshot is megabytes of JSON: it comes as one string
    // and is read, and its kept blocks found, beside the window.
    QPointer<TKWebView> self(this);
    m_editorPage->snapshotText([self, then = std::move(then)](const PageAnswer<QString>& answer) {
        if (!self)
            return;
        const auto fail = [then](const QString& error) {
            qCWarning(lcRichEditor) << "The editor page sent no usable content:" << error;
            if (then)
                then(PageAnswer<QString>::failed(error));
        };
        if (!answer.value)
            return fail(answer.error);
        // The map as it is once the page answers: made after the page
        // loaded, it may have come since the call.
        RichSnapshotReading::readLater(*answer.value, self->m_blockMap, self,
                                       [self, then, fail](RichSnapshotReading reading) {
                                           if (!reading.snapshot)
                                               fail(reading.error);
                                           else
                                               self->sourceOf(std::move(reading), then);
                                       });
    });
}

void TKWebView::sourceOf(RichSnapshotReading reading, const SourceHandler& then)
{
    const Stored stored = storedParts(reading);
    RichSnapshotReading::release(std::move(reading.snapshot));
    // Newer than any snapshot still being tidied: that one must not be pushed after it.
    m_lastSnapshotHtml = RichBlockMap::join(stored.parts);
    // Written out into the post, a temporary attachment has done its work.
    if (m_draft) {
        for (const QString& key : stored.temporaryKeys)
            m_draft->removeTemporaryAttachment(key);
    }
    // The draft takes the text on the next turn: a long post's serializing and
    // its use (the source view filled) are two stretches, with the window's
    // events between them.
    if (then)
        QTimer::singleShot(0, this, [this, parts = stored.parts, then] {
            prettyPrinted(parts,
                          [then](const QString& text) { then(PageAnswer<QString>::of(text)); });
        });
}

void TKWebView::commitContent(TextHandler then)
{
    commitContent(std::move(then), {});
}

void TKWebView::commitContent(ContentHandler then, FailureHandler failed)
{
    source([then = std::move(then), failed = std::move(failed)](const PageAnswer<QString>& answer) {
        if (answer.value && then)
            then(*answer.value);
        else if (!answer.value && failed)
            failed(answer.error);
    });
}

void TKWebView::setContent(const QString& content)
{
    TemplatePtr richTemplate = m_template;
    if (m_draft) {
        if (Entry* entry = m_draft->entryBeingEdited()) {
            if (auto* blog = dynamic_cast<Blog*>(entry->parentBlog()))
                richTemplate = blog->richTemplate();
        }
    }
    setSource(content, richTemplate);
}

void TKWebView::fetchSelection(TextHandler then)
{
    // Without the page's answer there is no selection to hand on: an empty
    // one would have the caller replace the selected words with nothing.
    plainSource([then = std::move(then)](const PageAnswer<RichHtmlSerializer::Result>& answer) {
        if (!then || !answer.value)
            return;
        const RichHtmlSerializer::Result& result = *answer.value;
        const SelectedTextRange range = result.selection;
        then(range.isFound() ? result.html.mid(range.location, range.length) : QString());
    });
}

void TKWebView::replaceSelection(const QString& text)
{
    m_editorPage->insertHtml(text);
}

void TKWebView::selectWholeContent()
{
    m_editorPage->selectAll();
}

void TKWebView::applyCustomTag(const RVTag& tag)
{
    m_commands->applyCustomTag(tag);
}

void TKWebView::bold()
{
    applyStyle(EditorFormat::Bold, !m_selectionState.bold);
}

void TKWebView::italic()
{
    applyStyle(EditorFormat::Italic, !m_selectionState.italic);
}

void TKWebView::insertURL(const EditorLink& link, const QString& text)
{
    if (link.href.isEmpty())
        return;
    // The page sets values as they are meant: the link tool's are written
    // for markup (an address from the clipboard comes with "&amp;").
    QList<RichEditorPage::LinkAttribute> attributes;
    for (const auto& [name, value] : link.attributes)
        attributes.append({name, rv::decodeXML(value)});
    m_editorPage->insertLink(rv::decodeXML(link.href), attributes, text);
}

void TKWebView::fetchLinkText(TextHandler then)
{
    m_editorPage->linkText([then = std::move(then)](const PageAnswer<QString>& answer) {
        if (then)
            then(answer.value.value_or(QString()));
    });
}

void TKWebView::insertAttachment(const AttachmentPtr& attachment)
{
    if (!attachment)
        return;
    const int insertion = m_attachments->beginInsert();
    m_attachments->insert(attachment, insertion);
    m_attachments->endInsert(insertion);
}

void TKWebView::addImportedMedia(const QList<EditorImportItem>& items)
{
    QStringList paths, captions;
    for (const EditorImportItem& item : items) {
        paths.append(item.path);
        captions.append(item.caption);
    }
    m_drops->import(EditorDrops::itemsForPaths(paths, captions));
}

void TKWebView::undo()
{
    m_commands->undo();
}

void TKWebView::redo()
{
    m_commands->redo();
}

EditorEditState TKWebView::editState() const
{
    EditorEditState state;
    state.canUndo = m_editable && m_selectionState.canUndo;
    state.canRedo = m_editable && m_selectionState.canRedo;
    state.undoName = RichEditorCommands::stepName(m_selectionState.undoName);
    state.redoName = RichEditorCommands::stepName(m_selectionState.redoName);
    state.hasSelection = m_selectionState.hasSelection && !m_selectionState.collapsed;
    state.editable = m_editable;
    return state;
}

void TKWebView::pasteAsEncoded()
{
    m_commands->pasteAsEncoded();
}

void TKWebView::paste()
{
    m_commands->paste();
}

void TKWebView::triggerEditAction(EditAction action)
{
    if (action == EditAction::Paste)
        m_commands->paste();
    else
        EditableWebView::triggerEditAction(action);
}

void TKWebView::applyStyle(EditorFormat style, bool on)
{
    m_commands->applyStyle(style, on);
}

void TKWebView::setWritingDirection(bool rightToLeft)
{
    m_commands->setWritingDirection(rightToLeft);
}

bool TKWebView::hasFormat(EditorFormat format) const
{
    return m_commands->hasFormat(format);
}

void TKWebView::applyFormat(EditorFormat format)
{
    m_commands->applyFormat(format);
}

QMetaObject::Connection TKWebView::whenFormatsChange(QObject* context,
                                                     std::function<void()> changed)
{
    return connect(this, &TKWebView::selectionStateChanged, context,
                   [changed = std::move(changed)] {
                       if (changed)
                           changed();
                   });
}

void TKWebView::toggleStyleButtons(bool enabled)
{
    if (!m_styleBar)
        return;
    m_styleBar->setButtonsEnabled(enabled && m_editable && isEnabled() &&
                                  m_selectionState.hasSelection);
}

void TKWebView::selectionReported(const RichSelectionState& state)
{
    m_selectionState = state;
    if (m_canHandleSelChange && m_styleBar) {
        m_styleBar->showState(m_selectionState, m_defaultAlignment);
        toggleStyleButtons(true);
    }
    emit selectionStateChanged(m_selectionState);
}

void TKWebView::snapshotReported(const QString& json)
{
    std::optional<RichDomSnapshot> snapshot = snapshotOf(json);
    if (!snapshot)
        return;
    // A map still being made is waited for: without it, blocks the user left
    // alone would be written anew.
    RichSnapshotReading reading =
        RichSnapshotReading::splice(std::make_shared<const RichDomSnapshot>(std::move(*snapshot)),
                                    RichSnapshotReading::mapOf(m_blockMap));
    const Stored stored = storedParts(reading);
    m_lastSnapshotHtml = RichBlockMap::join(stored.parts);
    emit contentSnapshotted(m_lastSnapshotHtml);
    const QString html = m_lastSnapshotHtml;
    prettyPrinted(stored.parts, [this, html](const QString& pretty) {
        if (m_lastSnapshotHtml == html) // a later snapshot has the last word
            pushContent(pretty);
    });
}

void TKWebView::showAttachmentSheet(const QString& id)
{
    if (m_draft && m_draft->attachmentForKey(id))
        m_draft->displayAttachmentSheet(id);
}

void TKWebView::followLink(const QUrl& url)
{
    // A link whose query names an attachment of the draft ("id=KEY") opens
    // its sheet; any other goes to the browser.
    const QStringList components = url.query(QUrl::FullyDecoded).split(u'&');
    for (const QString& component : components) {
        if (!component.startsWith("id="_L1))
            continue;
        const QString key = component.mid(3);
        if (m_draft && m_draft->attachmentForKey(key)) {
            m_draft->displayAttachmentSheet(key);
            return;
        }
    }
    if (url.isValid() && url.scheme() != WebContent::schemeName())
        DesktopLinks::open(url, this);
}

void TKWebView::watchForFocus(QObject* child)
{
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

bool TKWebView::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
        watchForFocus(static_cast<QChildEvent*>(event)->child());
    return EditableWebView::event(event);
}

bool TKWebView::eventFilter(QObject* watched, QEvent* event)
{
    // Drops are ours before the engine sees them: it would show local paths
    // to the page. So are the keys of our own commands.
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched == focusProxy() && m_commands->keyEvent(event))
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (m_drops->dragEvent(event))
            return true;
        break;
    default:
        break;
    }
    // A click puts the caret where it lands. Focus that comes any other way
    // (the keyboard, a switch of editors) would leave the page without a
    // focused content and the first keys typed would go nowhere: the page
    // puts the caret in the post.
    if (event->type() == QEvent::FocusIn && watched == focusProxy()) {
        WebContent::setSpellChecking(checksSpelling(), spellingDictionary());
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            m_editorPage->focus();
    }
    return EditableWebView::eventFilter(watched, event);
}

void TKWebView::contextMenuEvent(QContextMenuEvent* event)
{
    // The engine's own items (spelling, cut, copy, paste) now, ours once the
    // page says what was clicked.
    QPointer<QMenu> menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint globalPos = event->globalPos();
    QPointer<TKWebView> self(this);
    m_editorPage->contextTarget([self, menu, globalPos](
                                    const PageAnswer<RichEditorPage::ContextTarget>& target) {
        if (!self || !menu)
            return;
        RichEditorMenu::fill(*self, menu, target.value.value_or(RichEditorPage::ContextTarget{}));
        menu->popup(globalPos);
    });
    event->accept();
}
