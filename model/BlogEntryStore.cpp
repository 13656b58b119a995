#include "BlogEntryStore.h"

#include "Account.h"
#include "Blog.h"
#include "BlogEntryLoad.h"
#include "BlogLightIndex.h"
#include "BlogLoading.h"
#include "DraftRegistry.h"
#include "Entry.h"
#include "EntryFile.h"
#include "EntryRelease.h"
#include "FreeOnWorker.h"
#include "Localization.h"
#include "ModelLog.h"
#include "RegularFile.h"
#include "StringExtensions.h"
#include "SupportFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<quint64> s_storeSerials{0};
std::atomic<int> s_loadWorkers{-1}; // -1: the default

quint64 hashOf(const QByteArray& bytes)
{
    return rv::contentHash64(bytes);
}

quint64 nameKeyOf(const QString& name)
{
    return rv::contentHash64(QFile::encodeName(name));
}

} // namespace

// Which files the folder holds, or is about to hold. For a save of many
// entries the folder is listed once, when first asked; for one entry its file
// is looked up.
class BlogEntryStore::Presence {
public:
    Presence(const QString& folder, bool listed)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          m_listing(listed)
    {
    }
    ~Presence()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;

    // Whether the file is there, or on its way there.
    bool holds(const QString& name, quint64 nameKey, quint64 ticket) const
    {
        if (ticket && !EntryFileWriter::sharedInstance().isDone(ticket))
            return true;
        // A file removed behind the store's back is written again.
        if (m_listing && list())
            return std::binary_search(m_names.begin(), m_names.end(), nameKey);
        return m_fd >= 0 && ::faccessat(m_fd, QFile::encodeName(name).constData(), F_OK, 0) == 0;
    }

private:
    bool list() const
    {
        if (m_listed || m_fd < 0)
            return m_listed;
        // Read through a copy of the descriptor: closedir closes the one it reads.
        const int copy = ::dup(m_fd);
        DIR* directory = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (!directory) {
            if (copy >= 0)
                ::close(copy);
            m_listing = false; // looked up one by one instead
            return false;
        }
        while (const dirent* item = ::readdir(directory))
            m_names.push_back(rv::contentHash64(QByteArrayView(item->d_name)));
        ::closedir(directory);
        std::sort(m_names.begin(), m_names.end());
        m_listed = true;
        return true;
    }

    int m_fd;
    mutable bool m_listing;
    mutable bool m_listed = false;
    mutable std::vector<quint64> m_names; // hashes of the names, sorted
};

BlogEntryStore::BlogEntryStore(Blog& blog)
    : m_blog(blog), m_serial(++s_storeSerials),
      m_failures(std::make_shared<EntryFileWriter::Failures>())
{
}

BlogEntryStore::~BlogEntryStore() = default;

int BlogEntryStore::loadWorkers()
{
    const int workers = s_loadWorkers;
    return workers >= 0 ? workers : std::clamp(QThread::idealThreadCount(), 1, 4);
}

void BlogEntryStore::setLoadWorkers(int workers)
{
    s_loadWorkers = workers;
}

QString BlogEntryStore::folder(QString* error) const
{
    Account* account = m_blog.account();
    const QString accountFolder = account ? account->accountDirectory() : QString();
    if (accountFolder.isEmpty()) {
        if (error)
            *error = localized("Blog", "The blog has no folder for its entries.");
        return {};
    }
    const QString path = accountFolder + QLatin1Char('/') + rv::MD5(m_blog.uniqueID());
    if (!cutils::verifyDirectory(path)) {
        if (error)
            *error = localized("Blog", "The folder \"%1\" could not be made.").arg(path);
        return {};
    }
    return path;
}

void BlogEntryStore::settleReplacement(Entry& entry, const Presence& presence)
{
    takeFailures(); // a failed write leaves the mark to be written again, replacing still
    Entry::FileMark mark = entry.fileMark();
    if (mark.replaces.isEmpty() || !mark.ticket ||
        presence.holds(mark.replaces, nameKeyOf(mark.replaces), 0))
        return; // not written yet, or the old file is still there: tried again below
    mark.replaces.clear();
    entry.setFileMark(std::move(mark));
}

bool BlogEntryStore::write(Entry& entry, const QString& folder, const Presence& presence, Wait wait,
                           QString* error)
{
    const Entry::FileMark& mark = entry.fileMark();
    const QString& id = entry.uniqueID();
    if (mark.store == m_serial && mark.uniqueID == id && !mark.replaces.isEmpty() && mark.ticket &&
        EntryFileWriter::sharedInstance().isDone(mark.ticket))
        settleReplacement(entry, presence);
    const bool known = mark.store == m_serial && mark.uniqueID == id;
    const Entry::Revision revision = entry.revision();
    if (known && mark.replaces.isEmpty() && mark.revision == revision &&
        presence.holds(mark.fileName, mark.nameKey, mark.ticket))
        return true; // nothing changed, and the file holds it

    // Texts let go and not to be had again from the file (gone, or changed
    // by something else): nothing is written over what may still hold them.
    QString lost;
    if (!entry.loadTexts(&lost)) {
        if (error)
            *error = localized("Blog", "\"%1\" was not saved. %2").arg(entry.displayName(), lost);
        return false;
    }
    const QString name = known ? mark.fileName : EntryFile::fileName(id);
    const quint64 nameKey = known ? mark.nameKey : nameKeyOf(name);
    const QString replaced = known ? mark.replaces : QString();
    const QByteArray bytes = EntryFile::fileBytes(entry, error);
    if (bytes.isEmpty())
        return false;
    const quint64 hash = hashOf(bytes);
    // Without waiting, the file replaced goes with the writer's job: the mark
    // keeps it until it is seen gone.
    const bool writerReplaces = wait == Wait::Never && !replaced.isEmpty();
    Entry::FileMark written{m_serial, id, name, nameKey, revision, hash, 0, replaced};
    const auto state = m_files.constFind(name);
    if (!writerReplaces && state != m_files.cend() && state->hash == hash &&
        presence.holds(name, nameKey, state->ticket)) {
        written.ticket = state->ticket; // the file already holds these bytes
    } else {
        written.ticket = EntryFileWriter::sharedInstance().write(
            folder, name, bytes, m_failures, writerReplaces ? replaced : QString());
        m_lastTicket = written.ticket;
        m_files.insert(name, {hash, written.ticket});
        if (writerReplaces)
            m_files.remove(replaced);
        ++m_lastWriteCount;
    }
    if (wait == Wait::ForFile || (wait == Wait::ForReplaced && !replaced.isEmpty())) {
        // The file this one replaces goes only once this one is written.
        if (const std::optional<QString> failure = waitFor(written.ticket)) {
            m_files.remove(name);
            // Written again by the next save; what it replaces stays till then.
            entry.setFileMark({m_serial, id, name, nameKey, {}, 0, 0, replaced});
            if (error)
                *error = *failure;
            return false;
        }
        if (!replaced.isEmpty()) {
            if (!removeNow(folder, replaced, error)) {
                entry.setFileMark(written); // the removal is tried again by the next save
                return false;
            }
            written.replaces.clear();
        }
    }
    entry.setFileMark(written);
    return true;
}

std::optional<QString> BlogEntryStore::waitFor(quint64 ticket)
{
    if (ticket)
        EntryFileWriter::sharedInstance().waitFor(ticket);
    return takeFailures(ticket);
}

std::optional<QString> BlogEntryStore::takeFailures(quint64 ticket)
{
    std::vector<EntryFileWriter::Failure> failures = m_failures->take();
    if (failures.empty())
        return std::nullopt;
    std::optional<QString> failure;
    QHash<QString, quint64> failed; // file name -> ticket
    for (EntryFileWriter::Failure& one : failures) {
        const auto state = m_files.constFind(one.fileName);
        if (state != m_files.cend() && state->ticket == one.ticket)
            m_files.erase(state);
        failed.insert(one.fileName, one.ticket);
        if (ticket && one.ticket == ticket)
            failure = std::move(one.error);
        else
            m_unreported.append(std::move(one.error));
    }
    const QList<EntryPtr> entries = m_blog.entries();
    for (const EntryPtr& entry : entries) {
        const Entry::FileMark& mark = entry->fileMark();
        if (mark.store == m_serial && mark.ticket && failed.value(mark.fileName) == mark.ticket) {
            // Written again by the next save, which still replaces the file
            // the failed write was to replace.
            entry->setFileMark(mark.replaces.isEmpty() ? Entry::FileMark{}
                                                       : Entry::FileMark{m_serial,
                                                                         mark.uniqueID,
                                                                         mark.fileName,
                                                                         mark.nameKey,
                                                                         {},
                                                                         0,
                                                                         0,
                                                                         mark.replaces});
        }
    }
    return failure;
}

bool BlogEntryStore::removeNow(const QString& folder, const QString& name, QString* error)
{
    m_files.remove(name);
    const quint64 ticket = EntryFileWriter::sharedInstance().remove(folder, name, m_failures);
    m_lastTicket = ticket;
    if (const std::optional<QString> failure = waitFor(ticket)) {
        if (error)
            *error = *failure;
        return false;
    }
    return true;
}

bool BlogEntryStore::save(QString* error)
{
    m_lastWriteCount = 0;
    const QString path = folder(error);
    if (path.isEmpty())
        return false;
    takeFailures();
    bool allWritten = m_unreported.isEmpty();
    if (!allWritten && error)
        *error = m_unreported.first();
    m_unreported.clear();
    for (const QString& copy : std::exchange(m_redundant, {})) {
        m_files.remove(copy);
        m_lastTicket = EntryFileWriter::sharedInstance().remove(path, copy, m_failures);
    }

    const Presence presence(path, true);
    const QList<EntryPtr> entries = m_blog.entries();
    for (const EntryPtr& entry : entries) {
        const Entry::FileMark& mark = entry->fileMark();
        const bool replaces = mark.store == m_serial && !mark.replaces.isEmpty();
        if (!entry->needsSave() && !replaces)
            continue;
        if (!entry->textsError().isNull() && !entry->textsLoaded()) {
            // Said at the save that first found them gone; not at every save.
            qCWarning(lcStore).noquote() << entry->textsError();
            continue;
        }
        QString reason;
        if (!write(*entry, path, presence, Wait::ForReplaced, &reason)) {
            qCWarning(lcStore).noquote() << reason;
            if (allWritten && error)
                *error = reason;
            allWritten = false;
        }
    }
    return allWritten;
}

bool BlogEntryStore::save(Entry& entry, QString* error)
{
    return writeOne(entry, Wait::ForFile, error);
}

bool BlogEntryStore::queueSave(Entry& entry, QString* error)
{
    return writeOne(entry, Wait::Never, error);
}

bool BlogEntryStore::writeOne(Entry& entry, Wait wait, QString* error)
{
    m_lastWriteCount = 0;
    const QString path = folder(error);
    if (path.isEmpty())
        return false;
    const Presence presence(path, false);
    return write(entry, path, presence, wait, error);
}

bool BlogEntryStore::flush(QString* error)
{
    EntryFileWriter::sharedInstance().waitFor(m_lastTicket);
    takeFailures();
    // The index of the list follows the files now on disk: written again
    // when this store wrote or removed a file since it last wrote it, or
    // when the index on disk is not of the folder as it is (changed by
    // another hand, or the write failed). A save that wrote nothing leaves it.
    m_lightWrite.waitForFinished();
    if (m_unreported.isEmpty() && !m_loading) {
        const QString path = folder();
        const std::optional<qint64> stamp = BlogLightIndex::folderStamp(path);
        if (stamp &&
            (m_lightIndexTicket != m_lastTicket || !BlogLightIndex::isCurrent(path, *stamp)))
            writeLightIndex(path, *stamp, m_blog.entries());
    }
    m_lightWrite.waitForFinished();
    if (m_unreported.isEmpty())
        return true;
    if (error)
        *error = m_unreported.first();
    return false;
}

void BlogEntryStore::load()
{
    startLoad();
    finishLoad();
}

// A load under way: the reading of the folder, then the list's index made
// a slice at a time when the one beside the folder is not the folder's.
struct BlogEntryStore::Loading {
    std::unique_ptr<BlogEntryLoad> read;
    std::optional<qint64> stamp; // the folder's state when the load began
    QFuture<bool> whole;         // whether the index beside the folder is whole and of that state
    bool indexCurrent = false;   // it is (known once the records are read)
    quint64 ticket = 0;          // the store's last writer job when the load began
    bool joined = false;         // the records read are the blog's list
    QList<EntryPtr> entries;     // the list, for its index
    std::shared_ptr<std::vector<std::pair<QString, BlogLightIndex::Row>>> rows;
};

void BlogEntryStore::startLoad()
{
    m_skipped.clear();
    m_loading.reset();
    const QString path = folder();
    if (path.isEmpty())
        return;
    // What any store handed over is on disk before anything is read: blogs
    // of one identifier share the folder.
    EntryFileWriter::sharedInstance().waitUntilDone();
    takeFailures();
    auto loading = std::make_unique<Loading>();
    // The folder's state before a name is read: a change while it is read
    // makes the list's index older than the folder, never newer.
    loading->stamp = BlogLightIndex::folderStamp(path);
    // Whole, not only of that state: a read that leaves it is taken to have
    // left a good one, which later flushes keep. Looked at on a worker: the
    // index of a big blog takes this thread some 10 ms to read and check.
    if (loading->stamp)
        loading->whole =
            QtConcurrent::run(QThreadPool::globalInstance(), [path, stamp = *loading->stamp] {
                return BlogLightIndex::isWhole(path, stamp);
            });
    loading->ticket = m_lastTicket;
    loading->read = std::make_unique<BlogEntryLoad>(
        path, loadWorkers(), [this](const BlogEntryLoad::Loaded& item) { takeRead(item); });
    m_loading = std::move(loading);
}

bool BlogEntryStore::loadWaits() const
{
    return m_loading && !m_loading->joined && m_loading->read->waiting();
}

bool BlogEntryStore::stepLoad(qint64 budgetNs)
{
    if (!m_loading)
        return true;
    QElapsedTimer clock;
    clock.start();
    Loading& loading = *m_loading;
    if (!loading.joined) {
        if (!loading.read->step(budgetNs))
            return false;
        // Taking the list is a turn's work of its own for a big blog: not
        // in a step whose time the read has used up.
        if (budgetNs >= 0 && clock.nsecsElapsed() >= budgetNs)
            return false;
        if (budgetNs >= 0 && loading.stamp && !loading.whole.isFinished())
            return false; // the index beside the folder is still being looked at
        if (!join(loading)) {
            m_loading.reset(); // nothing readable: the list stays
            return true;
        }
        // The list taken is a turn's work for a big blog: the rest comes
        // at the next step.
        if (budgetNs >= 0)
            return false;
    }
    const qint64 left = budgetNs < 0 ? -1 : std::max<qint64>(0, budgetNs - clock.nsecsElapsed());
    if (!makeIndexRows(loading, left))
        return false;
    // What the reading held (a name and a record of each file) goes later,
    // not in the turn that shows the list: for a big blog, freeing it is
    // tens of milliseconds. Its hold on the entries is let go a slice at a
    // time on this thread, the rest of it on a worker.
    std::unique_ptr<Loading> finished = std::move(m_loading);
    if (budgetNs >= 0 && QCoreApplication::instance()) {
        QList<EntryPtr> held = std::move(finished->entries);
        for (BlogEntryLoad::Loaded& item : finished->read->loaded()) {
            if (item.entry)
                held.append(std::move(item.entry));
        }
        EntryRelease::later(std::move(held));
        freeOnWorker(std::shared_ptr<Loading>(std::move(finished)));
    }
    // Their files hold the long texts: those not needed soon are let go.
    m_blog.loading().releaseTextsSoon();
    return true;
}

void BlogEntryStore::takeRead(const BlogEntryLoad::Loaded& item)
{
    const std::vector<BlogEntryLoad::Loaded>& loaded = m_loading->read->loaded();
    if (loaded.size() == 1) {
        // The files the store knows are those read from now on. Those it
        // knew are let go on a worker: the names of a big blog's files take
        // the thread tens of milliseconds to free.
        freeOnWorker(std::exchange(m_files, {}));
        m_files.reserve(qsizetype(loaded.capacity()));
        m_redundant.clear();
    }
    m_files.insert(item.name, {item.hash, 0});
    // The blog's own from the start: its parent link is no change once it
    // joins the list, and the mark below holds.
    item.entry->setParentBlog(&m_blog);
    markRead(*item.entry, item);
    emit m_blog.entryRead(item.entry);
}

void BlogEntryStore::markRead(Entry& entry, const BlogEntryLoad::Loaded& item)
{
    // An entry mended on reading (its needsSave set) is compared with its
    // file at the next save; the others are skipped by it.
    entry.setFileMark({m_serial, entry.uniqueID(), item.own, item.ownKey,
                       entry.needsSave() ? Entry::Revision{} : entry.revision(),
                       item.replaced.isEmpty() ? item.hash : 0, 0, item.replaced});
}

bool BlogEntryStore::join(Loading& loading)
{
    BlogEntryLoad& read = *loading.read;
    m_skipped = read.skipped();
    if (read.loaded().empty())
        return false;
    m_redundant = read.redundant();
    for (const size_t index : read.replacing())
        markRead(*read.loaded()[index].entry, read.loaded()[index]);
    BlogEntryList::Prepared entries = read.takeEntries();
    loading.entries = entries.entries();
    // No longer a load to abandon for the list it sets: the blog's own.
    std::unique_ptr<Loading> held = std::move(m_loading);
    m_blog.setPreparedEntries(std::move(entries));
    m_loading = std::move(held);
    loading.joined = true;
    loading.indexCurrent = loading.stamp && loading.whole.result();
    // The index beside the folder lists what was read: a flush that finds
    // nothing written since leaves it, as after a write of the index.
    if (loading.indexCurrent)
        m_lightIndexTicket = loading.ticket;
    if (!loading.indexCurrent && loading.stamp) {
        loading.rows = std::make_shared<std::vector<std::pair<QString, BlogLightIndex::Row>>>();
        loading.rows->reserve(size_t(loading.entries.size()));
    }
    return true;
}

bool BlogEntryStore::makeIndexRows(Loading& loading, qint64 budgetNs)
{
    // The index beside the folder lists it as read: the next time the blog
    // is shown before it is read, it is listed from there.
    if (!loading.rows)
        return true;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<QString, BlogLightIndex::Row>>& rows = *loading.rows;
    while (rows.size() < size_t(loading.entries.size())) {
        const Entry& entry = *loading.entries[qsizetype(rows.size())];
        rows.emplace_back(entry.fileMark().fileName, BlogLightIndex::rowOf(entry));
        if (budgetNs >= 0 && rows.size() % 64 == 0 && clock.nsecsElapsed() >= budgetNs)
            return false;
    }
    writeLightIndex(m_loading->read->folder(), *loading.stamp, std::move(loading.rows));
    return true;
}

void BlogEntryStore::finishLoad()
{
    stepLoad(-1);
}

void BlogEntryStore::abandonLoad()
{
    m_loading.reset();
}

bool BlogEntryStore::canLetGo(const QList<EntryPtr>& entries)
{
    EntryFileWriter& writer = EntryFileWriter::sharedInstance();
    if (m_loading || (m_lastTicket && !writer.isDone(m_lastTicket)))
        return false;
    // A write that failed leaves its entry to be written again: kept.
    takeFailures();
    if (!m_unreported.isEmpty() || !m_redundant.isEmpty())
        return false;
    const DraftRegistry* drafts = DraftRegistry::sharedInstance();
    for (const EntryPtr& entry : entries) {
        const Entry::FileMark& mark = entry->fileMark();
        if (entry.use_count() > 1 || entry->needsSave() || entry->isNew() ||
            entry->beingPublished() || entry->publishActivity() || entry->deleteActivity() ||
            entry->diffs() || mark.store != m_serial || mark.uniqueID != entry->uniqueID() ||
            mark.revision != entry->revision() || !mark.replaces.isEmpty() ||
            (mark.ticket && !writer.isDone(mark.ticket)) ||
            (drafts && drafts->hasOpenDraft(entry.get())))
            return false;
    }
    return true;
}

void BlogEntryStore::writeLightIndex(const QString& path, qint64 stamp,
                                     const QList<EntryPtr>& entries)
{
    auto rows = std::make_shared<std::vector<std::pair<QString, BlogLightIndex::Row>>>();
    rows->reserve(size_t(entries.size()));
    for (const EntryPtr& entry : entries) {
        const Entry::FileMark& mark = entry->fileMark();
        rows->emplace_back(mark.store == m_serial && !mark.fileName.isEmpty()
                               ? mark.fileName
                               : EntryFile::fileName(*entry),
                           BlogLightIndex::rowOf(*entry));
    }
    writeLightIndex(path, stamp, std::move(rows));
}

void BlogEntryStore::writeLightIndex(
    const QString& path, qint64 stamp,
    std::shared_ptr<std::vector<std::pair<QString, BlogLightIndex::Row>>> named)
{
    m_lightIndexTicket = m_lastTicket;
    // Written off this thread: nothing waits for a cache. An earlier write
    // still under way ends first, or it could land last with the older rows.
    m_lightWrite.waitForFinished();
    m_lightWrite = QtConcurrent::run(QThreadPool::globalInstance(), [path, stamp, named] {
        // In the order a load reads them: by the name of each entry's file.
        std::stable_sort(named->begin(), named->end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        BlogLightIndex::Rows rows;
        rows.reserve(named->size());
        for (auto& item : *named)
            rows.push_back(std::move(item.second));
        BlogLightIndex::write(path, stamp, rows);
    });
}

void BlogEntryStore::renameFile(Entry& entry, const QString& oldID)
{
    const Entry::FileMark& mark = entry.fileMark();
    const bool known = mark.store == m_serial && mark.uniqueID == oldID;
    // An entry read from a misnamed file never had its own written: that file is the old one.
    QString old = known ? (mark.replaces.isEmpty() ? mark.fileName : mark.replaces)
                        : EntryFile::fileName(oldID);
    const QString name = EntryFile::fileName(entry.uniqueID());
    if (old == name)
        old.clear();
    entry.setFileMark({m_serial, entry.uniqueID(), name, nameKeyOf(name), {}, 0, 0, old});
}

bool BlogEntryStore::removeFile(const Entry& entry)
{
    // Whoever still holds the entry keeps its texts.
    entry.loadTexts();
    return removeFileForID(entry.uniqueID());
}

int BlogEntryStore::releaseTexts(const QList<EntryPtr>& entries)
{
    if (m_loading)
        return 0;
    const QString path = folder();
    if (path.isEmpty())
        return 0;
    if (!m_textFolder || *m_textFolder != path)
        m_textFolder = std::make_shared<const QString>(path);
    EntryFileWriter& writer = EntryFileWriter::sharedInstance();
    const DraftRegistry* drafts = DraftRegistry::sharedInstance();
    // Whether each file is written is asked before the failures are taken:
    // a write that failed has said so by the time it is done.
    std::vector<Entry*> candidates;
    for (const EntryPtr& entry : entries) {
        if (!entry->textsLoaded() || entry->textsHeld())
            continue;
        const Entry::FileMark& mark = entry->fileMark();
        // An edit not saved changed the revision: the file does not hold it.
        if (entry->isNew() || entry->beingPublished() || entry->publishActivity() ||
            entry->deleteActivity() || entry->diffs() || mark.store != m_serial ||
            mark.uniqueID != entry->uniqueID() || !mark.replaces.isEmpty() ||
            mark.fileName.isEmpty() || (mark.ticket && !writer.isDone(mark.ticket)) ||
            (drafts && drafts->hasOpenDraft(entry.get())))
            continue;
        candidates.push_back(entry.get());
    }
    takeFailures();
    int released = 0;
    for (Entry* entry : candidates) {
        const Entry::FileMark& mark = entry->fileMark();
        const auto file = m_files.constFind(mark.fileName);
        // The file holds the entry as it is now, and the texts read back as they are.
        if (mark.store != m_serial || mark.revision != entry->revision() ||
            file == m_files.cend() || file->hash != mark.hash)
            continue;
        // Texts as read are as the reader makes them; written ones are
        // looked at (a file cannot give back a character the reader drops).
        if (mark.ticket && (!EntryTexts::readsBackAsIs(entry->body()) ||
                            !EntryTexts::readsBackAsIs(entry->extended())))
            continue;
        entry->releaseTexts(m_textFolder);
        ++released;
    }
    return released;
}

bool BlogEntryStore::removeFileForID(const QString& uniqueID)
{
    const QString path = folder();
    if (path.isEmpty())
        return false;
    return removeNow(path, EntryFile::fileName(uniqueID), nullptr);
}
