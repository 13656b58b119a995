#include "DraftSaving.h"

#include "AlertBox.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftAddons.h"
#include "DraftAttachments.h"
#include "DraftBlogSetup.h"
#include "DraftController.h"
#include "DraftEntryWatch.h"
#include "DraftEvents.h"
#include "DraftSheets.h"
#include "DraftWindowLayout.h"
#include "DraftsLog.h"
#include "Entry.h"
#include "EntryComparison.h"
#include "EntryCopying.h"
#include "EntryOwner.h"
#include "Localization.h"
#include "ModelNotifications.h"
#include "NotificationCenter.h"
#include "RVDraftWindow.h"
#include "UniqueId.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// "shouldAutoSave" stored as NO: closing a changed draft asks. Unset or YES saves.
bool askBeforeClosing()
{
    const QVariant value = UserDefaults::sharedInstance().value(QStringLiteral("shouldAutoSave"));
    return value.isValid() && !value.toBool();
}

} // namespace

DraftSaving::DraftSaving(Draft& draft) : m_draft(draft) {}

DraftSaving::~DraftSaving() = default;

bool DraftSaving::compareWithCopy()
{
    const EntryPtr edited = m_draft.entry();
    if (!edited || !m_copy)
        return false;
    edited->setNeedsSave(EntryComparison::differs(*edited, *m_copy));
    if (edited->needsSave() && !edited->hasFlag(Entry::LocalOnly))
        edited->addFlag(Entry::ChangedLocally);
    return edited->needsSave();
}

void DraftSaving::determineIfSaveIsNeeded(std::function<void(bool needed)> answer)
{
    m_draft.commitThen(QStringLiteral("needs save"), [this, answer = std::move(answer)] {
        const bool needed = compareWithCopy();
        if (answer)
            answer(needed);
    });
}

bool DraftSaving::needsSave() const
{
    const EntryPtr edited = m_draft.entry();
    return edited && edited->needsSave();
}

bool DraftSaving::saveToDisk()
{
    const EntryPtr edited = m_draft.entry();
    EntryOwner* blog = m_draft.owner();
    if (!edited || !blog)
        return false;
    if (edited->hasFlag(Entry::LocalOnly) && !edited->hasCustomDate())
        edited->setEntryDate(QDateTime::currentDateTime());
    return writeEntry();
}

bool DraftSaving::writeEntry()
{
    const EntryPtr edited = m_draft.entry();
    EntryOwner* blog = m_draft.owner();
    if (!edited || !blog)
        return false;
    QString error;
    if (!blog->saveEntry(edited.get(), &error)) {
        qCWarning(lcDrafts) << "a draft could not be saved:" << error;
        m_draft.m_sheets->showAlert(
            localized("Draft", "The draft could not be saved."),
            error.isEmpty() ? localized("Draft", "Its text stays in the window. Try again later.")
                            : localized("Draft", "%1\n\nIts text stays in the window.").arg(error));
        return false;
    }
    edited->setNeedsSave(false);
    edited->setIsNew(false);
    if (m_draft.window())
        m_draft.window()->setWindowModified(false);
    return true;
}

void DraftSaving::renewCopy()
{
    const EntryPtr edited = m_draft.entry();
    if (!edited)
        return;
    m_copy = EntryCopying::copy(*edited);
    // A post that never reached the disk was saved as no text at all: the
    // text it came with (pasted, sent by another program) is unsaved work,
    // closed and quit with as typed text is.
    if (edited->isNew())
        m_copy->setBody(QString());
}

void DraftSaving::saveDocument()
{
    m_draft.commitThen(QStringLiteral("save"), [this] {
        const EntryPtr edited = m_draft.entry();
        if (!edited)
            return;
        // One comparison with what was loaded decides, field by field: a post
        // whose every field is as loaded is not marked changed, gets no new
        // date, and its file is left as it is. Only a post retrieved since
        // the last save of its blog, which has no file yet, gets one.
        const bool pending = edited->needsSave();
        if (!compareWithCopy() && !edited->isNew()) {
            EntryOwner* blog = m_draft.owner();
            const bool unwritten =
                pending && blog && !QFileInfo::exists(blog->entryFilePath(*edited));
            if (!unwritten || writeEntry()) {
                if (m_draft.window())
                    m_draft.window()->setWindowModified(false);
            }
            return;
        }
        if (saveToDisk())
            renewCopy();
    });
}

void DraftSaving::askToSaveAs()
{
    const EntryPtr edited = m_draft.entry();
    if (!edited || !m_draft.window())
        return;
    // As a save-as does: the copy is named first.
    auto* question = new QInputDialog(m_draft.window());
    question->setObjectName(QStringLiteral("saveAsSheet"));
    question->setWindowTitle(localized("Draft", "Save As"));
    question->setLabelText(localized("Draft", "Save a copy of this post, titled:"));
    question->setTextValue(edited->title());
    question->setOkButtonText(localized("AppControl", "Save"));
    question->setCancelButtonText(localized("AppControl", "Cancel"));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Draft> self(&m_draft);
    QObject::connect(question, &QInputDialog::textValueSelected, &m_draft,
                     [this, self](const QString& title) {
                         if (self && !self->isClosed())
                             saveDocumentAs(title);
                     });
    question->open();
}

void DraftSaving::saveDocumentAs(const QString& title)
{
    m_draft.commit(QStringLiteral("save as"), [this, title](const EditorCommitter::Result& result) {
        const EntryPtr edited = m_draft.entry();
        EntryOwner* blog = m_draft.owner();
        if (!edited || !blog || !m_copy)
            return;
        const bool wasStored = !edited->isNew();
        edited->setUniqueID(newUniqueID());
        edited->setPermaLink(QString());
        edited->setNeedsSave(true);
        edited->setFlag(Entry::LocalOnly);
        // The post as last saved stays in the blog beside the new one (a post
        // that never reached the disk has nothing to keep).
        if (wasStored) {
            EntryPtr stored = Entry::create();
            EntryCopying::restore(*stored, *m_copy);
            blog->addEntry(stored);
        }
        m_draft.saveToEntry(result);
        edited->setTitle(title);
        if (saveToDisk())
            renewCopy();
        m_draft.m_layout->updateWindowTitle();
        // A blog that took the stored post said so itself.
        if (!wasStored)
            NotificationCenter::sharedInstance().post(ModelNotifications::entriesRetrieved,
                                                      dynamic_cast<QObject*>(blog));
    });
}

bool DraftSaving::windowShouldClose()
{
    if (m_draft.m_closing)
        return true;
    save();
    return false;
}

void DraftSaving::save()
{
    if (m_draft.m_sheets->sheet()) {
        // A question is open already: it finishes the road.
        m_draft.m_sheets->sheet()->raise();
        return;
    }
    m_draft.commitThen(QStringLiteral("close"), [this] {
        const bool changed = compareWithCopy();
        if (m_draft.holdForFallback()) {
            if (changed && saveToDisk())
                renewCopy();
            return;
        }
        if (changed) {
            if (askBeforeClosing()) {
                askToSave();
                return;
            }
            if (!saveToDisk())
                return; // the text stays; the user was told
        }
        requestClose();
    });
}

void DraftSaving::askToSave(std::function<void(bool goOn)> reviewStep)
{
    m_draft.m_sheets->dismissSheet();
    if (m_draft.window()) {
        m_draft.window()->show();
        m_draft.window()->raise();
    }
    QMessageBox* sheet = cutils::makeAlert(
        QMessageBox::Warning,
        localized("Draft", "Do you want to save changes to this draft before closing?"),
        localized("Draft", "If you don't save, your changes will be lost."), m_draft.window());
    QPushButton* saveButton =
        sheet->addButton(localized("AppControl", "Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave =
        sheet->addButton(localized("AppControl", "Don't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        sheet->addButton(localized("AppControl", "Cancel"), QMessageBox::RejectRole);
    sheet->setDefaultButton(saveButton);
    sheet->setEscapeButton(cancel);
    QPointer<Draft> self(&m_draft);
    m_draft.m_sheets->showSheet(
        sheet, [this, self, saveButton, dontSave, reviewStep](QAbstractButton* chosen) {
            if (!self)
                return;
            bool goOn = false;
            if (chosen == dontSave) {
                if (const EntryPtr edited = self->entry(); edited && m_copy)
                    EntryCopying::restore(*edited, *m_copy);
                requestClose();
                goOn = true;
            } else if (chosen == saveButton) {
                if (saveToDisk()) {
                    requestClose();
                    goOn = true;
                }
            }
            if (reviewStep)
                reviewStep(goOn);
        });
}

void DraftSaving::saveIfNeeded(std::function<void()> done)
{
    m_draft.commitThen(QStringLiteral("autosave"), [this, done = std::move(done)] {
        if (compareWithCopy() && saveToDisk())
            renewCopy();
        if (done)
            done();
    });
}

void DraftSaving::forceClose(std::function<void()> done)
{
    QPointer<Draft> self(&m_draft);
    auto finish = [this, self, done] {
        if (self)
            requestClose();
        if (done)
            done();
    };
    if (m_draft.m_closed) {
        finish();
        return;
    }
    m_draft.m_sheets->dismissSheet();
    m_draft.commitThen(QStringLiteral("force close"), [this, finish] {
        if (compareWithCopy())
            saveToDisk();
        finish();
    });
}

void DraftSaving::commitForQuit(std::function<void(bool needed)> done)
{
    m_draft.commitThen(QStringLiteral("quit"), [this, done = std::move(done)] {
        const bool needed = compareWithCopy();
        if (done)
            done(needed);
    });
}

void DraftSaving::requestClose()
{
    if (m_draft.m_closed)
        return;
    DraftController::sharedInstance().close(&m_draft);
}

void DraftSaving::tearDown()
{
    // The window and the draft's ties go; the draft object stays until the registry lets it go.
    if (m_draft.m_closed)
        return;
    m_draft.m_closed = true;
    m_draft.m_closing = true;
    m_draft.m_committer->stop();
    m_draft.m_sheets->dismissSheet();
    if (QMenu* revisionMenu = m_draft.m_actions->revisionMenu())
        revisionMenu->clear();
    NotificationCenter::sharedInstance().removeObserver(&m_draft);
    emit DraftEvents::sharedInstance().draftClosed(&m_draft);
    m_draft.m_blogSetup->disposePluginPanel();
    m_draft.m_addons->dispose();
    // Its sheet goes, and with it a manual upload still running.
    m_draft.m_attachments->closeSheet();
    if (m_draft.window()) {
        m_draft.window()->hide();
        m_draft.window()->clearDelegate();
        m_draft.window()->close();
    }
    const EntryPtr edited = m_draft.entry();
    if (edited)
        emit DraftEvents::sharedInstance().entryLeftDraft(edited.get());
    // A draft that never reached the disk takes its entry with it, now: the
    // program's clean-up at quit saves every blog's entries before a later
    // release would come. An entry leaving its blog already is left to that.
    if (edited && edited->isNew() && edited != m_draft.m_entryWatch->keepAlive()) {
        m_draft.m_entryWatch->stopWatching();
        if (EntryOwner* blog = edited->parentBlog())
            blog->removeEntry(edited.get());
    }
}
