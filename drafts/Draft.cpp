#include "Draft.h"

#include "AlertBox.h"
#include "Blog.h"
#include "DraftActions.h"
#include "DraftAddons.h"
#include "DraftAttachments.h"
#include "DraftBlogMenu.h"
#include "DraftBlogSetup.h"
#include "DraftCategories.h"
#include "DraftController.h"
#include "DraftDocument.h"
#include "DraftEditing.h"
#include "DraftEditor.h"
#include "DraftEditors.h"
#include "DraftEvents.h"
#include "DraftExtensions.h"
#include "DraftFields.h"
#include "DraftFocus.h"
#include "DraftInsertions.h"
#include "DraftPaneStack.h"
#include "DraftPanels.h"
#include "DraftRevisions.h"
#include "DraftSheets.h"
#include "DraftWindowLayout.h"
#include "DraftsLog.h"
#include "Entry.h"
#include "EntryOwner.h"
#include "Localization.h"
#include "ModelNotifications.h"
#include "NotificationCenter.h"
#include "PreferenceNews.h"
#include "RVDraftWindow.h"
#include "Template.h"
#include "UserDefaults.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace DraftFields;

namespace {

// "shouldAutoSave" stored as NO: closing a changed draft asks. Unset or YES saves.
bool askBeforeClosing()
{
    const QVariant value = UserDefaults::sharedInstance().value(QStringLiteral("shouldAutoSave"));
    return value.isValid() && !value.toBool();
}

// After an editor fell back, a road that would close the window stops
// once, so the user checks the text first; changed text is saved meanwhile.
bool heldForFallback(Draft& draft, bool changed)
{
    if (!draft.holdForFallback())
        return false;
    if (changed && draft.document().saveToDisk())
        draft.document().renewCopy();
    return true;
}

} // namespace

// --- creation
// -----------------------------------------------------------------------------------------

Draft::Draft(const EntryPtr& entry, const QString& restorePosition, QObject* parent)
    : QObject(parent), m_document(std::make_unique<DraftDocument>(entry)),
      m_topLeft(parsePosition(restorePosition)),
      m_blogSetup(std::make_unique<DraftBlogSetup>(*this, m_state)),
      m_layout(std::make_unique<DraftWindowLayout>(*this)),
      m_sheets(std::make_unique<DraftSheets>(*this)), m_focus(std::make_unique<DraftFocus>(*this)),
      m_addons(std::make_unique<DraftAddons>(*this)),
      m_actions(std::make_unique<DraftActions>(*this, *m_focus, *m_addons)),
      m_attachments(std::make_unique<DraftAttachments>(*this)),
      m_insertions(std::make_unique<DraftInsertions>(*this)),
      m_editors(std::make_unique<DraftEditors>(*this, m_state)),
      m_editing(std::make_unique<DraftEditing>(*this, m_state, *m_editors)),
      m_panels(std::make_unique<DraftPanels>(*this)),
      m_categories(std::make_unique<DraftCategories>(*this)),
      m_blogMenu(std::make_unique<DraftBlogMenu>(*this, *m_sheets))
{
    Q_ASSERT(entry);
    m_attachments->readFromEntry(*entry);

    m_committer = new EditorCommitter([this] { return m_editors->commitReaders(); }, this);
    connect(m_committer, &EditorCommitter::fellBack, this, &Draft::editorFellBack);

    m_layout->build([this](QStackedWidget* mainTabs, QStackedWidget* subTabs) {
        m_editors->build(mainTabs, subTabs);
    });
    m_categories->build();
    m_blogMenu->build(m_layout->blogButton(), m_layout->formatPopup());
    m_actions->build();
    followDocument();
    m_document->revisions().follow(*entry);
    m_blogSetup->readBlogState();
    m_editors->setRichEditable(m_blogSetup->canUseRichEditor());
    m_blogSetup->setUpPluginPanel();
    m_blogSetup->configureTitleArea();
    m_blogSetup->setUpPaneStack();
    m_categories->initCategories();
    m_blogMenu->setupBlogMenu();
    if (blog())
        m_editors->setSpellingLanguage(blog()->language());

    m_state.mode = (entry->editMode() != 0 || !richEditorsAvailable()) ? SourceMode : RichMode;
    m_layout->showTabs();
    m_layout->updateButtons();
    m_editors->loadContent();
    m_document->watchEntry();
    observeNotifications();
    m_layout->updateWindowTitle();
    m_actions->validate();
}

Draft::~Draft()
{
    m_committer->stop();
    if (!m_closed)
        close();
    // The add-on side lets its objects go while the window they showed in stands.
    m_addons->releaseHandler();
    delete m_layout->window();
    m_document->stopWatching();
}

QPointF Draft::parsePosition(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return {};
    bool xOk = false, yOk = false;
    const double x = parts[0].toDouble(&xOk);
    const double y = parts[1].toDouble(&yOk);
    return xOk && yOk ? QPointF(x, y) : QPointF();
}

EntryPtr Draft::entry() const
{
    return m_document->entry();
}

Blog* Draft::blog() const
{
    return m_document->blog();
}

EntryOwner* Draft::owner() const
{
    return m_document->owner();
}

void Draft::followDocument()
{
    DraftRevisions& revisions = m_document->revisions();
    connect(&revisions, &DraftRevisions::changed, this,
            [this] { m_editing->rebuildRevisionMenu(); });
    connect(&revisions, &DraftRevisions::fileMovedAside, this, &Draft::showNotice);
    connect(m_document.get(), &DraftDocument::entryChanged, this, [this](const QString& key) {
        if (const EntryPtr edited = entry())
            m_layout->followEntryValue(*edited, key);
    });
    connect(m_document.get(), &DraftDocument::modifiedChanged, this, [this](bool modified) {
        if (window())
            window()->setWindowModified(modified);
    });
    connect(m_document.get(), &DraftDocument::writeFailed, this, [this](const QString& error) {
        m_sheets->showAlert(
            localized("Draft", "The draft could not be saved."),
            error.isEmpty() ? localized("Draft", "Its text stays in the window. Try again later.")
                            : localized("Draft", "%1\n\nIts text stays in the window.").arg(error));
    });
    connect(m_document.get(), &DraftDocument::entryMoved, this, [this] {
        m_blogSetup->reconfigureForBlog();
        m_editors->setRichEditable(m_blogSetup->canUseRichEditor());
        m_layout->updateWindowTitle();
        emit entryMoved(this);
    });
    connect(m_document.get(), &DraftDocument::removedFromBlog, this, [this] {
        if (m_closed)
            return;
        // The entry left its blog with the draft open: changed text is
        // written before the window goes.
        m_document->stopWatching();
        forceClose({});
    });
    connect(m_document.get(), &DraftDocument::entryLost, this, [this] {
        if (m_closed)
            return;
        qCWarning(lcDrafts) << "the entry of an open draft went away; closing its window";
        m_document->stopWatching();
        m_committer->stop();
        requestClose();
    });
}

// --- what shows, and the parts that show it
// -----------------------------------------------------------

bool Draft::canUseRichEditor() const
{
    return m_blogSetup->canUseRichEditor();
}

PLUMETDraftPanel* Draft::pluginObject() const
{
    return m_blogSetup->pluginObject();
}

bool Draft::richEditorsAvailable() const
{
    return m_editors->richEditorsAvailable();
}

int Draft::paneCode() const
{
    const EntryPtr edited = entry();
    return edited ? edited->hasSummaryAndExtended() : 0;
}

DraftEditor* Draft::editor(int mode, bool sub) const
{
    return m_editors->editor(mode, sub);
}

void Draft::validateActions()
{
    m_actions->validate();
}

DraftEditor* Draft::focusedEditor() const
{
    return m_focus->focusedEditor();
}

DraftEditor* Draft::viewForImportedMedia() const
{
    return m_insertions->viewForImportedMedia();
}

void Draft::showMediaImport()
{
    if (const auto& open = DraftExtensions::sharedInstance().importMedia)
        open(*this, m_insertions->editorInFocus());
}

bool Draft::isActiveView(QWidget* view) const
{
    return m_focus->isActiveView(view);
}

RVDraftWindow* Draft::window() const
{
    return m_layout->window();
}

void Draft::showNotice(const QString& text)
{
    m_layout->showNotice(text);
}

QMessageBox* Draft::sheet() const
{
    return m_sheets->sheet();
}

void Draft::showSheet(QMessageBox* sheet, std::function<void(QAbstractButton* chosen)> ended)
{
    m_sheets->showSheet(sheet, std::move(ended));
}

void Draft::showWindow(const QList<Draft*>& others)
{
    m_layout->showWindow(others);
}

// --- the commit protocol
// ------------------------------------------------------------------------------

void Draft::commit(const QString& road, EditorCommitter::Continuation then)
{
    if (m_closed)
        return;
    m_committer->run(road, [this, then = std::move(then)](const EditorCommitter::Result& result) {
        // A road may close the draft; the panels follow only a draft that stays.
        QPointer<Draft> self(this);
        if (then)
            then(result);
        if (self && !m_closed)
            m_panels->entryCommitted();
    });
}

void Draft::commitThen(const QString& road, std::function<void()> then)
{
    commit(road, [this, then = std::move(then)](const EditorCommitter::Result& result) {
        saveToEntry(result);
        if (then)
            then();
    });
}

void Draft::saveToEntry(const EditorCommitter::Result& result)
{
    const EntryPtr edited = entry();
    if (!edited)
        return;
    // The entry as it was before this commit.
    m_document->takeRevision();
    for (auto it = result.texts.cbegin(); it != result.texts.cend(); ++it)
        setEntryField(*edited, it.key(), it.value());
    m_categories->saveSelectedCategories(*edited);
}

void Draft::editorFellBack(const QString& road, const QStringList& keys)
{
    Q_UNUSED(road);
    Q_UNUSED(keys);
    // Once the note shows, the user knows: closing goes through from then on.
    if (!m_layout->noticeShown())
        m_fallbackUnacknowledged = true;
    showNotice(localized("Draft", "The rich editor did not hand over its text in time, or it "
                                  "stopped working. The draft went on with the text the editor "
                                  "last passed on; anything typed after that may be missing."));
}

bool Draft::holdForFallback()
{
    if (!m_fallbackUnacknowledged)
        return false;
    m_fallbackUnacknowledged = false;
    showNotice(localized("Draft",
                         "The rich editor did not hand over its text in time, or it stopped "
                         "working. The draft went on with the text the editor last passed on; "
                         "anything typed after that may be missing. Check the text, then try "
                         "again."));
    if (window()) {
        window()->show();
        window()->raise();
    }
    return true;
}

void Draft::handleErrorMessage(const QString& title, const QString& body)
{
    m_sheets->showAlert(title, body, QMessageBox::Critical);
}

// --- editing
// ------------------------------------------------------------------------------------------

void Draft::switchEditor(std::optional<int> buttonTag)
{
    m_editors->switchEditor(buttonTag);
}

void Draft::reloadEntry()
{
    m_editing->reloadEntry();
}

void Draft::toggleKeywords()
{
    m_blogSetup->toggleKeywords();
}

void Draft::toggleBloglist()
{
    m_blogSetup->toggleBloglist();
}

void Draft::requestPreviewRefresh()
{
    commitThen(QStringLiteral("preview"),
               [this] { emit DraftEvents::sharedInstance().previewRequested(this); });
}

void Draft::publish()
{
    if (!DraftExtensions::sharedInstance().publish)
        return;
    commitThen(QStringLiteral("publish"), [this] {
        // The window closes as the post goes: the same check as when closing.
        if (heldForFallback(*this, m_document->compareWithCopy()))
            return;
        if (DraftExtensions::sharedInstance().publish)
            DraftExtensions::sharedInstance().publish(*this);
    });
}

void Draft::saveAsStationery()
{
    if (!DraftExtensions::sharedInstance().saveAsStationery)
        return;
    commitThen(QStringLiteral("stationery"), [this] {
        if (DraftExtensions::sharedInstance().saveAsStationery)
            DraftExtensions::sharedInstance().saveAsStationery(*this);
    });
}

// --- add-ons
// ------------------------------------------------------------------------------------------

void Draft::callAddon(const QString& addonKey, const QString& subaction)
{
    m_addons->callAddon(addonKey, subaction);
}

DraftAddonHandler* Draft::addonHandler() const
{
    return m_addons->handler();
}

QMenu* Draft::addonMenu() const
{
    return m_addons->menu();
}

// --- saving and closing
// -------------------------------------------------------------------------------

void Draft::determineIfSaveIsNeeded(std::function<void(bool needed)> answer)
{
    commitThen(QStringLiteral("needs save"), [this, answer = std::move(answer)] {
        const bool needed = m_document->compareWithCopy();
        if (answer)
            answer(needed);
    });
}

void Draft::saveDocument()
{
    commitThen(QStringLiteral("save"), [this] { m_document->save(); });
}

void Draft::askToSaveAs()
{
    const EntryPtr edited = entry();
    if (!edited || !window())
        return;
    // As a save-as does: the copy is named first.
    auto* question = new QInputDialog(window());
    question->setObjectName(QStringLiteral("saveAsSheet"));
    question->setWindowTitle(localized("Draft", "Save As"));
    question->setLabelText(localized("Draft", "Save a copy of this post, titled:"));
    question->setTextValue(edited->title());
    question->setOkButtonText(localized("AppControl", "Save"));
    question->setCancelButtonText(localized("AppControl", "Cancel"));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Draft> self(this);
    connect(question, &QInputDialog::textValueSelected, this, [self](const QString& title) {
        if (self && !self->isClosed())
            self->saveDocumentAs(title);
    });
    question->open();
}

void Draft::saveDocumentAs(const QString& title)
{
    commit(QStringLiteral("save as"), [this, title](const EditorCommitter::Result& result) {
        bool keptStored = false;
        if (!m_document->becomeNewPost(keptStored))
            return;
        saveToEntry(result);
        entry()->setTitle(title);
        if (m_document->saveToDisk())
            m_document->renewCopy();
        m_layout->updateWindowTitle();
        // A blog that took the stored post said so itself.
        if (!keptStored)
            NotificationCenter::sharedInstance().post(ModelNotifications::entriesRetrieved,
                                                      dynamic_cast<QObject*>(owner()));
    });
}

bool Draft::windowShouldClose()
{
    if (m_closing)
        return true;
    save();
    return false;
}

void Draft::save()
{
    if (m_sheets->sheet()) {
        // A question is open already: it finishes the road.
        m_sheets->sheet()->raise();
        return;
    }
    commitThen(QStringLiteral("close"), [this] {
        const bool changed = m_document->compareWithCopy();
        if (heldForFallback(*this, changed))
            return;
        if (changed) {
            if (askBeforeClosing()) {
                askToSave();
                return;
            }
            if (!m_document->saveToDisk())
                return; // the text stays; the user was told
        }
        requestClose();
    });
}

void Draft::askToSave(std::function<void(bool goOn)> reviewStep)
{
    m_sheets->dismissSheet();
    if (window()) {
        window()->show();
        window()->raise();
    }
    QMessageBox* sheet = cutils::makeAlert(
        QMessageBox::Warning,
        localized("Draft", "Do you want to save changes to this draft before closing?"),
        localized("Draft", "If you don't save, your changes will be lost."), window());
    QPushButton* saveButton =
        sheet->addButton(localized("AppControl", "Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave =
        sheet->addButton(localized("AppControl", "Don't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        sheet->addButton(localized("AppControl", "Cancel"), QMessageBox::RejectRole);
    sheet->setDefaultButton(saveButton);
    sheet->setEscapeButton(cancel);
    QPointer<Draft> self(this);
    m_sheets->showSheet(sheet, [self, saveButton, dontSave, reviewStep](QAbstractButton* chosen) {
        if (!self)
            return;
        bool goOn = false;
        if (chosen == dontSave) {
            self->m_document->restoreSaved();
            self->requestClose();
            goOn = true;
        } else if (chosen == saveButton) {
            if (self->m_document->saveToDisk()) {
                self->requestClose();
                goOn = true;
            }
        }
        if (reviewStep)
            reviewStep(goOn);
    });
}

void Draft::saveIfNeeded(std::function<void()> done)
{
    commitThen(QStringLiteral("autosave"), [this, done = std::move(done)] {
        m_document->saveIfChanged();
        if (done)
            done();
    });
}

void Draft::forceClose(std::function<void()> done)
{
    QPointer<Draft> self(this);
    auto finish = [self, done] {
        if (self)
            self->requestClose();
        if (done)
            done();
    };
    if (m_closed) {
        finish();
        return;
    }
    m_sheets->dismissSheet();
    commitThen(QStringLiteral("force close"), [this, finish] {
        if (m_document->compareWithCopy())
            m_document->saveToDisk();
        finish();
    });
}

void Draft::commitForQuit(std::function<void(bool needed)> done)
{
    commitThen(QStringLiteral("quit"), [this, done = std::move(done)] {
        const bool needed = m_document->compareWithCopy();
        if (done)
            done(needed);
    });
}

void Draft::requestClose()
{
    if (m_closed)
        return;
    DraftController::sharedInstance().close(this);
}

void Draft::close()
{
    // The window and the draft's ties go; the draft object stays until the registry lets it go.
    if (m_closed)
        return;
    m_closed = true;
    m_closing = true;
    m_committer->stop();
    m_sheets->dismissSheet();
    if (QMenu* revisionMenu = m_actions->revisionMenu())
        revisionMenu->clear();
    NotificationCenter::sharedInstance().removeObserver(this);
    emit DraftEvents::sharedInstance().draftClosed(this);
    m_blogSetup->disposePluginPanel();
    m_addons->dispose();
    // Its sheet goes, and with it a manual upload still running.
    m_attachments->closeSheet();
    if (window()) {
        window()->hide();
        window()->clearDelegate();
        window()->close();
    }
    const EntryPtr edited = entry();
    if (edited)
        emit DraftEvents::sharedInstance().entryLeftDraft(edited.get());
    // A draft that never reached the disk takes its entry with it, now.
    m_document->discardIfNeverSaved();
}

// --- window delegate
// ----------------------------------------------------------------------------------

void Draft::windowDidBecomeKey()
{
    emit activated(this);
}

// --- the side panel: categories and tags
// --------------------------------------------------------------

void Draft::setSidePanelContent(QWidget* content)
{
    m_layout->setSidePanelContent(content, shouldDisplaySidebar());
}

bool Draft::shouldDisplaySidebar() const
{
    const EntryPtr edited = entry();
    return edited && !edited->hasFlag(Entry::IsPage);
}

void Draft::switchAccount(Blog* target)
{
    m_blogMenu->switchAccount(target);
}

// --- notifications
// ------------------------------------------------------------------------------------

void Draft::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::sharedInstance();
    connect(&PreferenceNews::sharedInstance(), &PreferenceNews::editorStyleChanged, this,
            [this] { m_editing->refreshSource(); });
    connect(m_layout->paneStack(), &DraftPaneStack::collapseToggled, this, [this] {
        if (Blog* owning = blog())
            owning->setOption(QStringLiteral("showExtraEdit"),
                              m_layout->paneStack()->isCollapsed());
    });
    center.observe(
        ModelNotifications::categoriesRefreshed, this, [this](const Notification& notification) {
            m_categories->categoriesRefreshed(qobject_cast<Blog*>(notification.object.data()));
        });
    center.observe(ModelNotifications::forceReload, this, [this](const Notification&) {
        m_blogSetup->configureTitleArea();
        m_blogMenu->setupBlogMenu();
    });
}

// --- DraftEditorHost
// ----------------------------------------------------------------------------------

Entry* Draft::entryBeingEdited()
{
    return entry().get();
}

AttachmentPtr Draft::attachmentForKey(const QString& attachmentKey)
{
    return m_attachments->attachmentForKey(attachmentKey);
}

QList<AttachmentPtr> Draft::allAttachments()
{
    return m_attachments->allAttachments();
}

void Draft::addAttachment(const AttachmentPtr& attachment, bool temporary)
{
    m_attachments->addAttachment(attachment, temporary);
}

bool Draft::isTemporaryAttachment(const QString& attachmentKey)
{
    return m_attachments->isTemporaryAttachment(attachmentKey);
}

void Draft::removeTemporaryAttachment(const QString& attachmentKey)
{
    m_attachments->removeTemporaryAttachment(attachmentKey);
}

const Template* Draft::htmlTemplate()
{
    Blog* owning = blog();
    return owning ? owning->htmlTemplate().get() : nullptr;
}

const Template* Draft::imageTemplate()
{
    Blog* owning = blog();
    return owning ? owning->linkTemplate().get() : nullptr;
}

void Draft::displayAttachmentSheet(const QString& attachmentKey)
{
    m_attachments->displayAttachmentSheet(attachmentKey);
}

void Draft::showMessage(const QString& text)
{
    showNotice(text);
}

bool Draft::canDisplayAttachmentSheet() const
{
    return m_attachments->canDisplayAttachmentSheet();
}

void Draft::insertURLWithClipboard()
{
    m_insertions->insertURLWithClipboard();
}

void Draft::insertImageWithClipboard()
{
    m_insertions->insertImageWithClipboard();
}

void Draft::editLink(const QVariantMap& attributes)
{
    m_insertions->editLink(attributes);
}

void Draft::openURLTool()
{
    m_insertions->openURLTool();
}

void Draft::insertURL(const RVURL& link, const QString& text)
{
    if (m_closed || !window())
        return;
    m_insertions->insertURL(link, text);
}
