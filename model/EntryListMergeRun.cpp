#include "EntryListMergeRun.h"

#include "Blog.h"
#include "Entry.h"
#include "EntryServerMerge.h"
#include "ServerPostReader.h"
#include "UserDefaults.h"

#include <optional>

namespace {

bool isOfKind(const Entry& entry, EntryListMerge::Kind kind)
{
    return entry.hasFlag(Entry::IsPage) == (kind == EntryListMerge::Kind::Pages);
}

// An entry a refresh may take away: the server had it, and nothing of it
// lives only here.
bool mayLeave(const Entry& entry)
{
    return !entry.foundOnServer() && !entry.hasFlag(Entry::LocalOnly) &&
           !entry.hasFlag(Entry::ChangedLocally) && !entry.beingPublished();
}

// What a merge of the copy depends on beyond the copy and the entry: the
// blog's entities setting and clock, and the preference on times. Joins the
// digest of each copy.
size_t mergeSeed(const Blog& blog)
{
    return qHashMulti(0, blog.convertEntities(), blog.timeZone(),
                      UserDefaults::sharedInstance().boolean(QStringLiteral("ignoreTime")));
}

// The server's copy into an entry the blog has.
void mergeInto(Entry& entry, const QVariantMap& post)
{
    entry.setFoundOnServer(true);
    if (entry.beingPublished()) // its publish reads the server's copy itself
        return;
    const bool changed = entry.hasFlag(Entry::ChangedLocally);
    EntryServerMerge(entry).compareWithXML(post);
    const bool differs = !entry.diffs().value_or(QVariantMap()).isEmpty();
    // Edits not yet published stay marked as such while the copies differ.
    if (changed && differs && !entry.hasFlag(Entry::ChangedLocally))
        entry.addFlag(Entry::ChangedLocally);
}

} // namespace

EntryListMergeRun::EntryListMergeRun(Blog& blog, QList<EntryListMerge::Listed> listed, Kind kind,
                                     const EntryListMerge::Options& options)
    : m_blog(&blog), m_listed(std::move(listed)), m_kind(kind), m_options(options)
{
    // Only a refresh that may take entries away needs the whole list.
    if (!options.keepOld)
        m_before = blog.entries();
    // The entries listed, through the blog's index, and those of this kind
    // the server no longer lists losing their mark: nothing here walks the
    // whole blog, which may hold thousands of entries the list never names.
    QStringList ids;
    ids.reserve(m_listed.size());
    for (const EntryListMerge::Listed& item : std::as_const(m_listed))
        ids.append(item.id);
    m_known = blog.entriesWithIDs(ids);
    QSet<const Entry*> knownEntries;
    knownEntries.reserve(m_known.size());
    for (const EntryPtr& entry : std::as_const(m_known)) {
        if (entry)
            knownEntries.insert(entry.get());
    }
    std::optional<QSet<ListedID>> listedIDs; // made for the first entry not among those found
    for (const EntryPtr& entry : blog.entriesFoundOnServer()) {
        if (!isOfKind(*entry, kind) || knownEntries.contains(entry.get()))
            continue;
        if (!listedIDs) {
            listedIDs.emplace();
            listedIDs->reserve(ids.size());
            for (const QString& id : std::as_const(ids))
                listedIDs->insert({id});
        }
        // Another entry of a shared identifier is listed all the same.
        if (!listedIDs->contains({entry->uniqueID()}))
            entry->setFoundOnServer(false);
    }
    m_untouched.reserve(knownEntries.size());
    for (const Entry* entry : std::as_const(knownEntries)) {
        const auto& merged = entry->mergedCopy();
        if (merged && merged->changes == entry->changeCount())
            m_untouched.insert(entry);
    }
    m_seed = mergeSeed(blog);
    if (kind == Kind::Posts && m_listed.isEmpty())
        blog.setHasZeroEntries(true);
    m_found.reserve(m_listed.size());
}

bool EntryListMergeRun::step(QDeadlineTimer deadline)
{
    if (!m_blog)
        return true;
    QList<EntryPtr> added;
    while (m_next < m_listed.size()) {
        const qsizetype i = m_next++;
        mergeItem(m_listed.at(i), m_known.at(i), added);
        if (deadline.hasExpired())
            break;
    }
    m_blog->addEntries(added);
    return m_next >= m_listed.size();
}

void EntryListMergeRun::mergeItem(const EntryListMerge::Listed& item, EntryPtr existing,
                                  QList<EntryPtr>& added)
{
    if (!existing && !m_addedByID.isEmpty())
        existing = m_addedByID.value({item.id});
    if (existing) {
        const size_t digest = qHashMulti(m_seed, item.digest);
        // The same copy again into an entry nothing changed: the merge
        // would find what it found last time.
        if (m_untouched.contains(existing.get()) && existing->mergedCopy()->digest == digest) {
            if (!existing->foundOnServer())
                existing->setFoundOnServer(true);
        } else {
            mergeInto(*existing, item.post);
        }
        // Attachments change the texts sent without the entry knowing;
        // entries with them are always compared.
        const bool settled = existing->diffs().value_or(QVariantMap()).isEmpty() &&
                             !existing->hasFlag(Entry::ChangedLocally) &&
                             !existing->beingPublished() &&
                             existing->attachments().value_or(QStringList()).isEmpty();
        existing->setMergedCopy(
            settled ? std::optional<Entry::MergedCopy>({digest, existing->changeCount()})
                    : std::nullopt);
        m_untouched.remove(existing.get()); // a second item of the same id is merged
        m_found.append(existing);
        return;
    }
    const EntryPtr entry = ServerPostReader::entryFromPost(item.post, m_blog.data(), true);
    if (!entry)
        return;
    const QString author = entry->author();
    if (!m_options.showAll && !author.isEmpty() && !m_options.userID.isEmpty() &&
        author != m_options.userID)
        return;
    entry->setUniqueID(item.id);
    if (m_kind == Kind::Pages)
        entry->setFlag(Entry::IsPage);
    m_addedByID.insert({item.id}, entry);
    added.append(entry);
    m_found.append(entry);
}

QList<EntryPtr> EntryListMergeRun::finish()
{
    if (!m_blog)
        return {};
    if (!m_options.keepOld) {
        QList<EntryPtr> leaving;
        for (const EntryPtr& entry : std::as_const(m_before)) {
            if (isOfKind(*entry, m_kind) && mayLeave(*entry))
                leaving.append(entry);
        }
        m_blog->removeEntries(leaving);
    }
    return std::exchange(m_found, {});
}
