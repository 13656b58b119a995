#pragma once

#include "EntryListMerge.h"
#include "StringExtensions.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

class Blog;
class Entry;

// One merge of a server's list into a blog (EntryListMerge::merge), taken a
// slice at a time, so that a refresh of thousands of posts never holds the
// main thread for long: made, it has marked the entries the server no
// longer lists; each step() merges listed items until its deadline, the new
// entries of the slice joining the blog at its end; finish() takes away the
// entries the server no longer lists (without keepOld) and answers the
// blog's entries for the listed items, in list order. A run dropped before
// its end has merged the items it got to and taken nothing away.
//
// Main thread. A blog that goes away ends the run: step() answers done and
// finish() answers nothing.
class EntryListMergeRun {
public:
    using Kind = EntryListMerge::Kind;

    EntryListMergeRun(Blog& blog, QList<EntryListMerge::Listed> listed, Kind kind,
                      const EntryListMerge::Options& options);

    // Merges items until `deadline` (at least one); true once all are merged.
    bool step(QDeadlineTimer deadline);
    QList<EntryPtr> finish();

private:
    // An identifier as a key, hashed with the fast content hash: a refresh
    // looks up every identifier the server lists.
    struct ListedID {
        QString id;
        friend bool operator==(const ListedID&, const ListedID&) = default;
        friend size_t qHash(const ListedID& key, size_t seed)
        {
            const QByteArrayView bytes(reinterpret_cast<const char*>(key.id.utf16()),
                                       key.id.size() * qsizetype(sizeof(char16_t)));
            return size_t(rv::contentHash64(bytes)) ^ seed;
        }
    };

    void mergeItem(const EntryListMerge::Listed& item, EntryPtr existing, QList<EntryPtr>& added);

    QPointer<Blog> m_blog;
    QList<EntryListMerge::Listed> m_listed;
    Kind m_kind;
    EntryListMerge::Options m_options;
    QList<EntryPtr> m_before; // the blog's entries, when some may leave
    QList<EntryPtr> m_known;  // the blog's entry for each listed item, or null
    // Listed entries nothing touched since a refresh merged them without differences.
    QSet<const Entry*> m_untouched;
    size_t m_seed = 0;
    qsizetype m_next = 0;
    QList<EntryPtr> m_found;
    QHash<ListedID, EntryPtr> m_addedByID; // a second item of a new id merges into its entry
};
