#include "DraftDocument.h"

#include "Blog.h"
#include "DraftFields.h"
#include "DraftRevisions.h"
#include "DraftsLog.h"
#include "Entry.h"
#include "EntryComparison.h"
#include "EntryCopying.h"
#include "EntryOwner.h"
#include "UniqueId.h"

#include <QDateTime>
#include <QFileInfo>

using namespace DraftFields;

DraftDocument::DraftDocument(const EntryPtr& entry, QObject* parent)
    : QObject(parent), m_entry(entry), m_revisions(new DraftRevisions(this))
{
    renewCopy();
}

DraftDocument::~DraftDocument()
{
    // Letting the entry go may end it: nothing here hears of that any more.
    stopWatching();
}

EntryOwner* DraftDocument::owner() const
{
    const EntryPtr edited = entry();
    return edited ? edited->parentBlog() : nullptr;
}

Blog* DraftDocument::blog() const
{
    return dynamic_cast<Blog*>(owner());
}

// --- the saved copy
// -----------------------------------------------------------------------------------

void DraftDocument::renewCopy()
{
    const EntryPtr edited = entry();
    if (!edited)
        return;
    m_copy = EntryCopying::copy(*edited);
    // A post that never reached the disk was saved as no text at all: the
    // text it came with (pasted, sent by another program) is unsaved work,
    // closed and quit with as typed text is.
    if (edited->isNew())
        m_copy->setBody(QString());
}

bool DraftDocument::compareWithCopy()
{
    const EntryPtr edited = entry();
    if (!edited || !m_copy)
        return false;
    edited->setNeedsSave(EntryComparison::differs(*edited, *m_copy));
    if (edited->needsSave() && !edited->hasFlag(Entry::LocalOnly))
        edited->addFlag(Entry::ChangedLocally);
    return edited->needsSave();
}

bool DraftDocument::needsSave() const
{
    const EntryPtr edited = entry();
    return edited && edited->needsSave();
}

// --- writing
// ------------------------------------------------------------------------------------------

bool DraftDocument::saveToDisk()
{
    const EntryPtr edited = entry();
    if (!edited || !owner())
        return false;
    if (edited->hasFlag(Entry::LocalOnly) && !edited->hasCustomDate())
        edited->setEntryDate(QDateTime::currentDateTime());
    return writeEntry();
}

bool DraftDocument::writeEntry()
{
    const EntryPtr edited = entry();
    EntryOwner* blog = owner();
    if (!edited || !blog)
        return false;
    QString error;
    if (!blog->saveEntry(edited.get(), &error)) {
        qCWarning(lcDrafts) << "a draft could not be saved:" << error;
        emit writeFailed(error);
        return false;
    }
    edited->setNeedsSave(false);
    edited->setIsNew(false);
    emit modifiedChanged(false);
    return true;
}

void DraftDocument::save()
{
    const EntryPtr edited = entry();
    if (!edited)
        return;
    const bool pending = edited->needsSave();
    if (!compareWithCopy() && !edited->isNew()) {
        EntryOwner* blog = owner();
        const bool unwritten = pending && blog && !QFileInfo::exists(blog->entryFilePath(*edited));
        if (!unwritten || writeEntry())
            emit modifiedChanged(false);
        return;
    }
    if (saveToDisk())
        renewCopy();
}

bool DraftDocument::saveIfChanged()
{
    if (!compareWithCopy())
        return false;
    if (saveToDisk())
        renewCopy();
    return true;
}

bool DraftDocument::becomeNewPost(bool& keptStored)
{
    const EntryPtr edited = entry();
    EntryOwner* blog = owner();
    if (!edited || !blog || !m_copy)
        return false;
    keptStored = !edited->isNew();
    edited->setUniqueID(newUniqueID());
    edited->setPermaLink(QString());
    edited->setNeedsSave(true);
    edited->setFlag(Entry::LocalOnly);
    if (keptStored) {
        EntryPtr stored = Entry::create();
        EntryCopying::restore(*stored, *m_copy);
        blog->addEntry(stored);
    }
    return true;
}

// --- reverting
// ----------------------------------------------------------------------------------------

bool DraftDocument::restoreSaved()
{
    const EntryPtr edited = entry();
    if (!edited || !m_copy)
        return false;
    EntryCopying::restore(*edited, *m_copy);
    return true;
}

bool DraftDocument::revertToSaved()
{
    const EntryPtr edited = entry();
    if (!edited || !m_copy)
        return false;
    m_revisions->take(*edited);
    return restoreSaved();
}

void DraftDocument::applyRevision(const QVariantMap& revision, int editMode)
{
    const EntryPtr edited = entry();
    if (!edited)
        return;
    // The text typed since the last commit is in the entry now: it joins
    // the list, so the revert itself can be undone from the menu.
    m_revisions->take(*edited);
    edited->setBody(revision.value(bodyKey).toString());
    edited->setTitle(revision.value(QStringLiteral("title")).toString());
    edited->setExtended(revision.value(extendedKey).toString());
    edited->setSummary(revision.value(summaryKey).toString());
    edited->setEditMode(editMode);
}

void DraftDocument::takeRevision()
{
    if (const EntryPtr edited = entry())
        m_revisions->take(*edited);
}

// --- the watch
// ----------------------------------------------------------------------------------------

void DraftDocument::stopWatching()
{
    for (const auto& connection : std::as_const(m_entryConnections))
        QObject::disconnect(connection);
    m_entryConnections.clear();
}

void DraftDocument::watchEntry()
{
    stopWatching();
    const EntryPtr edited = entry();
    if (!edited)
        return;
    m_entryConnections.append(connect(edited.get(), &Entry::movedTo, this,
                                      [this](const EntryPtr& moved) { followMovedEntry(moved); }));
    m_entryConnections.append(
        connect(edited.get(), &ModelRecord::valueChanged, this, &DraftDocument::entryChanged));
    m_entryConnections.append(
        connect(edited.get(), &QObject::destroyed, this, &DraftDocument::entryLost));
    if (Blog* owning = blog()) {
        Entry* watched = edited.get();
        m_entryConnections.append(connect(owning, &Blog::entriesAboutToBeRemoved, this,
                                          [this, owning, watched](int first, int last) {
                                              const QList<EntryPtr> rows = owning->entries();
                                              for (int row = first;
                                                   row <= last && row < rows.size(); ++row) {
                                                  if (rows[row].get() == watched) {
                                                      m_keepAlive = rows[row];
                                                      emit removedFromBlog();
                                                      return;
                                                  }
                                              }
                                          }));
        m_entryConnections.append(
            connect(owning, &Blog::entriesAboutToBeReset, this, [this] { m_keepAlive = entry(); }));
        m_entryConnections.append(connect(owning, &Blog::entriesReset, this, [this, owning] {
            const EntryPtr held = m_keepAlive;
            if (held && !owning->entries().contains(held))
                emit removedFromBlog();
            else
                m_keepAlive.reset();
        }));
    }
}

void DraftDocument::followMovedEntry(const EntryPtr& moved)
{
    const EntryPtr old = entry();
    if (!moved || moved == old)
        return;
    const bool oldWasLocal = old && old->hasFlag(Entry::LocalOnly);
    // A published post stays where it was, as last saved: what the draft
    // changed belongs to the post it goes on with.
    if (old && !oldWasLocal && m_copy)
        EntryCopying::restore(*old, *m_copy);
    m_entry = moved;
    m_keepAlive.reset();
    // A moved local post is on disk in its new blog already; a published one
    // leaves a new local post there, written now so the copy below is true.
    if (!oldWasLocal) {
        QString error;
        if (EntryOwner* target = moved->parentBlog();
            target && !target->saveEntry(moved.get(), &error))
            qCWarning(lcDrafts) << "the moved post could not be written:" << error;
        else
            moved->setNeedsSave(false);
    }
    renewCopy();
    if (const EntryPtr edited = std::exchange(m_carried, nullptr)) {
        // The post moved as last saved; the window goes on with what the
        // user changed since, still to be saved (or not).
        EntryCopying::carryEdits(*moved, *edited);
        if (oldWasLocal && old)
            moved->setIsNew(old->isNew());
        moved->setNeedsSave(EntryComparison::differs(*moved, *m_copy));
        emit modifiedChanged(moved->needsSave());
    }
    // A local post moved as it is, its history with it; a published one
    // leaves its history with the post that stays.
    if (oldWasLocal)
        m_revisions->carryTo(*moved);
    else
        m_revisions->follow(*moved);
    watchEntry();
    emit entryMoved();
}

void DraftDocument::discardIfNeverSaved()
{
    // The program's clean-up at quit saves every blog's entries before a
    // later release would come, so the entry goes now. An entry leaving its
    // blog already is left to that.
    const EntryPtr edited = entry();
    if (!edited || !edited->isNew() || edited == m_keepAlive)
        return;
    stopWatching();
    if (EntryOwner* blog = edited->parentBlog())
        blog->removeEntry(edited.get());
}
