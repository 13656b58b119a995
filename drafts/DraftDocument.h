// The entry a draft edits, without its window: its saved copy, saving, reverting, revisions.
#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

class Blog;
class DraftRevisions;
class EntryOwner;

// What can be saved, reverted and compared of one entry being edited, and
// no widget: the entry, held through a guarded handle; its copy as last
// saved, which the needs-save test compares with and "Don't Save" and
// Revert to Saved restore; writing it to its blog's folder (atomically,
// through the blog); the revisions of its texts; and the watch over it.
//
// The watch follows the entry: an entry moved to another blog is followed
// to the entry standing there (see entryMoved); an entry taken out of its
// blog, or one that goes away, is announced, and what then happens to the
// window is the window's matter.
class DraftDocument : public QObject {
    Q_OBJECT
public:
    explicit DraftDocument(const EntryPtr& entry, QObject* parent = nullptr);
    ~DraftDocument() override;

    EntryPtr entry() const { return m_entry.lock(); }
    EntryOwner* owner() const;
    Blog* blog() const;

    // --- the saved copy ---
    EntryPtr savedCopy() const { return m_copy; }
    // Takes the entry as it stands as the one last saved.
    void renewCopy();
    // Whether the entry differs from its saved copy; marks a changed
    // published post as changed locally.
    bool compareWithCopy();
    // The entry's needsSave as the last test left it.
    bool needsSave() const;

    // --- writing ---
    // Writes the entry, a local post without a date of its own dated now.
    bool saveToDisk();
    // Writes the entry as it stands; on failure writeFailed tells why.
    bool writeEntry();
    // The Save command, the editors committed: one comparison with what was
    // loaded decides, field by field. A post whose every field is as loaded
    // is not marked changed, gets no new date, and its file is left as it
    // is (only a post retrieved since the last save of its blog, which has
    // no file yet, gets one); a changed one is written and becomes the copy.
    void save();
    // Writes a changed entry and renews the copy; true when it was changed.
    bool saveIfChanged();
    // Save As: the entry becomes a new local post of its own identifier;
    // the post as last saved stays in the blog beside it (a post that never
    // reached the disk has nothing to keep, `keptStored` false). False, and
    // nothing done, without a blog or a saved copy.
    bool becomeNewPost(bool& keptStored);

    // --- reverting ---
    // Puts the saved copy back into the entry ("Don't Save"); false without one.
    bool restoreSaved();
    // Revert to Saved: the text typed since the save joins the revisions
    // first, so that one click does not lose it for good; then the saved
    // copy goes back into the entry. False without a copy.
    bool revertToSaved();
    // Records the entry as it stands, then puts `revision`'s title and
    // texts into it with `editMode`.
    void applyRevision(const QVariantMap& revision, int editMode);
    // Records the entry as it stands among the revisions (see DraftRevisions::take).
    void takeRevision();
    DraftRevisions& revisions() const { return *m_revisions; }

    // --- the watch ---
    // Watches the entry and its blog, anew.
    void watchEntry();
    void stopWatching();
    // The entry, held while it leaves its blog under the draft.
    EntryPtr keepAlive() const { return m_keepAlive; }
    // The next move of the entry carries these edits (not yet saved) over
    // into the moved entry, once it stands there as last saved; null: none.
    void carryEditsOnMove(const EntryPtr& edited) { m_carried = edited; }
    // A post that never reached the disk leaves its blog with its draft,
    // unless it is leaving already.
    void discardIfNeverSaved();

signals:
    // The entry's stored value `key` changed.
    void entryChanged(const QString& key);
    // The document now holds the entry's copy in another blog.
    void entryMoved();
    // The entry is being taken out of its blog.
    void removedFromBlog();
    // The entry went away.
    void entryLost();
    // Whether the entry has changes not written: after a write, or a move.
    void modifiedChanged(bool modified);
    // A write failed; `error` says why, or is empty.
    void writeFailed(const QString& error);

private:
    void followMovedEntry(const EntryPtr& moved);

    std::weak_ptr<Entry> m_entry;
    EntryPtr m_copy;
    DraftRevisions* m_revisions = nullptr;
    EntryPtr m_keepAlive; // while the entry leaves its blog under the draft
    EntryPtr m_carried;   // see carryEditsOnMove
    QList<QMetaObject::Connection> m_entryConnections;
};
