#include "EntrySearch.h"

#include "Blog.h"
#include "Category.h"
#include "Entry.h"
#include "EntryArrayController.h"
#include "EntryListModel.h"
#include "FreeOnWorker.h"
#include "LoweredText.h"
#include "ModelNotifications.h"
#include "NotificationCenter.h"
#include "ParallelRuns.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// The pool that makes the indexes: long work nobody waits for. Its threads,
// and those they start, are of the idle class, so that while the index of a
// big blog is made the keys of the search, the paints and the display server
// still have a core at once: a thread woken on a core one of them holds takes
// it at once, where one woken beside a thread merely of a lower priority
// waited for the end of its slice (3 to 4 ms on current kernels). They have
// the cores nothing else wants, which on a desktop is most of them.
struct IndexPool : QThreadPool {
    IndexPool() { setThreadPriority(QThread::IdlePriority); }
};
Q_GLOBAL_STATIC(IndexPool, indexThreads)

QThreadPool* indexPool()
{
    return indexThreads();
}

// The rows tested one by one before the index is made again.
int staleLimit(int rows)
{
    return std::max(256, rows / 16);
}

// Runs `work(from, to)` over the rows, on a few threads each with rows of its
// own when they are many, while this one waits.
template <typename Work> void forRows(int rows, const Work& work)
{
    if (rows < 2048) {
        work(0, rows);
        return;
    }
    // More parts than threads: a thread that starts late takes fewer.
    const int threads = ParallelRuns::maxThreads();
    const int parts = threads * 4;
    ParallelRuns::run(parts, threads, [&](int part) {
        work(int(qint64(rows) * part / parts), int(qint64(rows) * (part + 1) / parts));
    });
}

} // namespace

EntrySearch::EntrySearch(EntryListModel* entries, QObject* parent)
    : QObject(parent), m_entries(entries)
{
    // A run is lowered in well under a millisecond: two threads keep up
    // with any reading.
    m_lowering.setMaxThreadCount(2);
    connect(&m_watcher, &QFutureWatcher<Built>::finished, this, &EntrySearch::indexMade);
    const auto renew = [this] {
        m_rowsDirty = true;
        if (followReading())
            return;
        adoptIndexOfList();
        scheduleIndex(true);
    };
    connect(entries, &QAbstractItemModel::modelReset, this, renew);
    connect(entries, &EntryListModel::rowsLoaded, this, renew);
    // A blog let go of its entries: the indexes of them go too.
    connect(entries, &EntryListModel::unloadTried, this, [this] { dropGoneIndexes(); });
    // A renamed tag changes what the entries' tags read, not the entries.
    NotificationCenter::sharedInstance().observe(ModelNotifications::didRenameCategory, this,
                                                 [this](const Notification&) {
                                                     m_current = {};
                                                     m_kept.clear();
                                                     m_reading.reset();
                                                     m_answering.reset();
                                                     m_rowsDirty = true;
                                                     scheduleIndex(true);
                                                 });
    scheduleIndex();
}

void EntrySearch::keepIndex()
{
    if (!m_current.index)
        return;
    m_kept.insert(m_kept.begin(), std::exchange(m_current, {}));
    if (m_kept.size() > MaxKept)
        m_kept.pop_back();
    m_rowsDirty = true;
}

void EntrySearch::dropGoneIndexes()
{
    // The entries of a blog go together: the first one gone says the index
    // answers for a list that is no more.
    const auto gone = std::stable_partition(m_kept.begin(), m_kept.end(), [](const Indexed& kept) {
        return !kept.snapshot->entries.empty() && !kept.snapshot->entries.front().expired();
    });
    if (gone == m_kept.end())
        return;
    // Let go on a worker: freeing the index of a big blog holds the thread
    // for several milliseconds, often in the click that shows another.
    std::vector<Indexed> dropped(std::make_move_iterator(gone),
                                 std::make_move_iterator(m_kept.end()));
    m_kept.erase(gone, m_kept.end());
    freeOnWorker(std::move(dropped));
}

void EntrySearch::adoptIndexOfList()
{
    dropGoneIndexes();
    EntryPtr first;
    for (int row = 0, rows = m_entries->rowCount(); row < rows && !first; ++row)
        first = m_entries->entryPtrAt(row);
    if (!first)
        return;
    const auto holds = [&first](const QHash<const Entry*, int>& documents,
                                const Snapshot& snapshot) {
        const int document = documents.value(first.get(), -1);
        if (document < 0)
            return false;
        const std::weak_ptr<Entry>& held = snapshot.entries[size_t(document)];
        return !held.owner_before(first) && !first.owner_before(held);
    };
    if (m_current.index && holds(m_current.documents, *m_current.snapshot))
        return;
    const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const Indexed& kept) {
        return holds(kept.documents, *kept.snapshot);
    });
    if (found == m_kept.end())
        return;
    Indexed adopted = std::move(*found);
    m_kept.erase(found);
    keepIndex();
    m_current = std::move(adopted);
    m_rowsDirty = true;
}

EntrySearch::~EntrySearch()
{
    m_watcher.disconnect(this);
}

int EntrySearch::fieldsOf(int mode)
{
    using I = EntrySearchIndex;
    switch (mode) {
    case EntryArrayController::SearchTitle:
        return I::Title;
    case EntryArrayController::SearchContents:
        return I::Body | I::Extended | I::Summary | I::Keywords;
    case EntryArrayController::SearchTags:
        return I::Keywords | I::Tags;
    default:
        return I::Title | I::Body | I::Extended | I::Summary | I::Keywords;
    }
}

struct EntrySearch::Gathering {
    int next = 0; // the first row not taken yet
    std::shared_ptr<Snapshot> snapshot = std::make_shared<Snapshot>();
    std::vector<const Entry*> addresses;
    std::vector<EntrySearchIndex::Texts> texts;
    Unread unread;
};

struct EntrySearch::Pieces {
    std::shared_ptr<Snapshot> snapshot = std::make_shared<Snapshot>();
    // The entries of a piece: about eight pieces a list, so that those of a
    // small list are made side by side on the pool's threads and all but
    // the last few are there when its last entry is read, while a big list
    // keeps whole chunks (each piece holds what its texts share once). A
    // multiple of TextRun.
    int pieceSize = EntrySearchIndex::PieceSize;
    // Each piece's index, made on the pool.
    std::vector<QFuture<IndexPtr>> indexes;
    // The texts of each run of TextRun entries lowered, made as soon as the
    // run is read (all but the last few answer when the last is read): a
    // piece answers from them until its index is made, which shares them.
    std::vector<QFuture<IndexPtr>> lowered;

    size_t runsOfPiece() const { return size_t(pieceSize / EntrySearchIndex::TextRun); }

    // The runs lowered of the piece being taken, the one after the last of
    // `indexes`.
    std::vector<QFuture<IndexPtr>> runsOfNextPiece() const
    {
        return {lowered.begin() + qsizetype(indexes.size() * runsOfPiece()), lowered.end()};
    }

    // The pieces from the first on that answer now, joined: each from its
    // index when it is made, from its runs lowered otherwise; null when the
    // first answers not yet.
    IndexPtr answering() const
    {
        std::vector<IndexPtr> parts;
        for (size_t piece = 0; piece < indexes.size(); ++piece) {
            if (indexes[piece].isFinished()) {
                parts.push_back(indexes[piece].result());
                continue;
            }
            const size_t first = piece * runsOfPiece();
            const size_t end = std::min(lowered.size(), first + runsOfPiece());
            for (size_t run = first; run < end; ++run) {
                if (!lowered[run].isFinished())
                    return parts.empty() ? nullptr : EntrySearchIndex::join(parts);
                parts.push_back(lowered[run].result());
            }
        }
        return parts.empty() ? nullptr : EntrySearchIndex::join(parts);
    }
};

struct EntrySearch::Reading {
    QList<Blog*> blogs;
    std::vector<QMetaObject::Connection> connections;
    // Of every entry read so far, its document's number its place in the
    // pieces' snapshot.
    std::shared_ptr<Pieces> pieces = std::make_shared<Pieces>();
    // The texts of the piece being taken.
    std::vector<EntrySearchIndex::Texts> texts;
    Unread unread;

    ~Reading()
    {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }
};

void EntrySearch::takeTexts(const Entry& entry, std::vector<EntrySearchIndex::Texts>& texts,
                            Unread& unread)
{
    EntrySearchIndex::Texts one;
    one.fields[0] = entry.title();
    // Texts the entry let go are read from its file there, not here.
    if (std::optional<EntryTexts::Source> source = entry.textSource()) {
        unread.push_back({texts.size(), std::move(*source)});
    } else {
        one.fields[1] = entry.body();
        one.fields[2] = entry.extended();
    }
    one.fields[3] = entry.summary();
    one.fields[4] = entry.keywords();
    if (const auto categories = entry.categories()) {
        QStringList tags;
        for (const CategoryPtr& category : *categories) {
            if (category && category->isTag())
                tags.append(category->title());
        }
        one.fields[5] = tags.join(QLatin1Char('\n'));
    }
    texts.push_back(std::move(one));
}

void EntrySearch::readUnread(std::vector<EntrySearchIndex::Texts>& texts, const Unread& unread)
{
    // A file gone since leaves the texts empty, as the entry reads them then.
    for (const auto& [document, source] : unread) {
        if (auto read = EntryTexts::read(source.path, source.hash)) {
            texts[document].fields[1] = std::move(read->body);
            texts[document].fields[2] = std::move(read->extended);
        }
    }
}

std::shared_ptr<const EntrySearchIndex>
EntrySearch::indexOf(std::vector<EntrySearchIndex::Texts>& texts, const Unread& unread)
{
    readUnread(texts, unread);
    return EntrySearchIndex::build(texts);
}

QFuture<EntrySearch::IndexPtr> EntrySearch::makePiece(std::vector<EntrySearchIndex::Texts> texts,
                                                      Unread unread,
                                                      std::vector<QFuture<IndexPtr>> lowered)
{
    return QtConcurrent::run(indexPool(), [texts = std::move(texts), unread = std::move(unread),
                                           lowered = std::move(lowered)]() mutable {
        readUnread(texts, unread);
        // The runs are lowered apart, never waiting for this pool.
        std::vector<IndexPtr> runs;
        for (const QFuture<IndexPtr>& run : lowered)
            runs.push_back(run.result());
        const IndexPtr joined = EntrySearchIndex::join(runs);
        return joined ? EntrySearchIndex::build(texts, *joined) : EntrySearchIndex::build(texts);
    });
}

void EntrySearch::lowerLastRun(Reading& reading, size_t count)
{
    const size_t first = reading.texts.size() - count;
    std::vector<EntrySearchIndex::Texts> texts(reading.texts.begin() + qsizetype(first),
                                               reading.texts.end());
    Unread unread;
    for (const auto& [document, source] : reading.unread) {
        if (document >= first)
            unread.push_back({document - first, source});
    }
    reading.pieces->lowered.push_back(QtConcurrent::run(
        &m_lowering, [texts = std::move(texts), unread = std::move(unread)]() mutable {
            readUnread(texts, unread);
            return EntrySearchIndex::lower(texts);
        }));
}

bool EntrySearch::followReading()
{
    // Indexes of blogs let go since hold nothing anyone can search.
    dropGoneIndexes();
    const QList<Blog*> blogs = m_entries->blogs();
    const bool beingRead = std::any_of(blogs.cbegin(), blogs.cend(),
                                       [](Blog* blog) { return blog->loading().isDeferred(); });
    if (beingRead) {
        // Rows listed from the blogs' indexes: nothing to take from them,
        // what is read comes here.
        m_gathering.reset();
        if (!m_reading || m_reading->blogs != blogs) {
            m_reading = std::make_unique<Reading>();
            m_reading->blogs = blogs;
            m_reading->pieces->pieceSize =
                std::clamp((m_entries->rowCount() / 8 + EntrySearchIndex::TextRun - 1) /
                               EntrySearchIndex::TextRun * EntrySearchIndex::TextRun,
                           EntrySearchIndex::PieceSize / 4, EntrySearchIndex::PieceSize);
            m_answering.reset();
            for (Blog* blog : blogs)
                m_reading->connections.push_back(
                    connect(blog, &Blog::entryRead, this, &EntrySearch::entryRead));
        }
        return true;
    }
    if (!m_reading || m_reading->blogs != blogs || m_reading->pieces->snapshot->entries.empty()) {
        m_reading.reset();
        return false;
    }
    finishReading();
    return true;
}

void EntrySearch::entryRead(const EntryPtr& entry)
{
    Reading& reading = *m_reading;
    Pieces& pieces = *reading.pieces;
    Snapshot& snapshot = *pieces.snapshot;
    snapshot.documents.insert(entry.get(), int(snapshot.entries.size()));
    snapshot.entries.push_back(entry);
    snapshot.changes.push_back(entry->changeCount());
    takeTexts(*entry, reading.texts, reading.unread);
    if (reading.texts.size() % EntrySearchIndex::TextRun == 0)
        lowerLastRun(reading, EntrySearchIndex::TextRun);
    if (int(reading.texts.size()) < pieces.pieceSize)
        return;
    pieces.indexes.push_back(makePiece(std::exchange(reading.texts, {}),
                                       std::exchange(reading.unread, {}),
                                       pieces.runsOfNextPiece()));
}

void EntrySearch::finishReading()
{
    const std::unique_ptr<Reading> reading = std::move(m_reading);
    m_gathering.reset();
    std::shared_ptr<Pieces> pieces = reading->pieces;
    // The last texts, fewer than a piece, are one more.
    if (!reading->texts.empty()) {
        if (const size_t tail = reading->texts.size() % EntrySearchIndex::TextRun)
            lowerLastRun(*reading, tail);
        pieces->indexes.push_back(makePiece(std::move(reading->texts), std::move(reading->unread),
                                            pieces->runsOfNextPiece()));
    }
    // The pieces there already answer at once, and each key after from as
    // many as are there then, until the whole index is made; the rows of
    // the others are tested one by one meanwhile (the last few read, at
    // first).
    keepIndex();
    m_current.index = pieces->answering();
    m_current.snapshot = pieces->snapshot;
    m_current.documents = m_current.snapshot->documents;
    m_rowsDirty = true;
    m_answering = pieces;
    // Here, not at the first key, which may come before the next turn: a
    // millisecond or so on the threads kept for it, even at 50,000 rows.
    if (m_current.index)
        checkRows();

    m_building = true;
    watchBuild(
        QtConcurrent::run(QThreadPool::globalInstance(),
                          [made = pieces->indexes, snapshot = pieces->snapshot]() mutable -> Built {
                              std::vector<IndexPtr> all;
                              for (const auto& piece : made)
                                  all.push_back(piece.result());
                              return {EntrySearchIndex::join(all), snapshot};
                          }));
}

void EntrySearch::answerMore()
{
    if (!m_answering || m_answering->snapshot != m_current.snapshot)
        return;
    const int answered = m_current.index ? m_current.index->size() : 0;
    if (answered == int(m_answering->snapshot->entries.size()))
        return;
    IndexPtr more = m_answering->answering();
    if (!more || more->size() <= answered)
        return;
    const bool mapped =
        answered > 0 && !m_rowsDirty && m_documentOfRow.size() == size_t(m_entries->rowCount());
    m_current.index = std::move(more);
    // The rows of the documents added only: the others keep their place.
    if (mapped)
        mapRows();
    else
        m_rowsDirty = true;
}

void EntrySearch::scheduleIndex(bool renew) const
{
    if (renew)
        m_gathering.reset(); // taken from a list that is no more
    if (m_scheduled || ((m_building || m_gathering) && !renew))
        return;
    m_scheduled = true;
    // After the turn that changed the list: the list paints first.
    QTimer::singleShot(0, const_cast<EntrySearch*>(this), &EntrySearch::makeIndex);
}

void EntrySearch::makeIndex()
{
    m_scheduled = false;
    // The blogs being read bring the index.
    if (m_reading)
        return;
    const int rows = m_entries->rowCount();
    // The index answers still when the list is the one it was made of
    // (shown before, or listed anew), but for a few entries new since.
    if (!m_gathering && m_current.index) {
        ensureRows();
        if (qint64(m_missing) * 16 <= rows)
            return;
    }
    if (!m_gathering) {
        m_gathering = std::make_unique<Gathering>();
        m_gathering->texts.reserve(size_t(rows));
        m_gathering->addresses.reserve(size_t(rows));
        m_gathering->snapshot->entries.reserve(size_t(rows));
        m_gathering->snapshot->changes.reserve(size_t(rows));
    }
    Gathering& gathering = *m_gathering;
    // The texts are copied here, where the entries live, and read there, a
    // few milliseconds at a time: the list goes on answering meanwhile. Rows
    // that move meanwhile may be taken twice or missed; the search tests
    // those that the index does not hold one by one.
    constexpr qint64 sliceNs = 4'000'000;
    QElapsedTimer clock;
    clock.start();
    for (; gathering.next < rows; ++gathering.next) {
        if (gathering.next % 64 == 0 && clock.nsecsElapsed() >= sliceNs) {
            m_scheduled = true;
            QTimer::singleShot(0, this, &EntrySearch::makeIndex);
            return;
        }
        const EntryPtr entry = m_entries->entryPtrAt(gathering.next);
        if (!entry)
            continue;
        takeTexts(*entry, gathering.texts, gathering.unread);
        gathering.addresses.push_back(entry.get());
        gathering.snapshot->entries.push_back(entry);
        gathering.snapshot->changes.push_back(entry->changeCount());
    }
    const std::unique_ptr<Gathering> taken = std::move(m_gathering);
    m_building = true;
    watchBuild(QtConcurrent::run(
        indexPool(),
        [texts = std::move(taken->texts), unread = std::move(taken->unread),
         addresses = std::move(taken->addresses), snapshot = taken->snapshot]() mutable -> Built {
            // Only the addresses: an entry gone since is told apart by the
            // search, which holds it weakly.
            snapshot->documents.reserve(qsizetype(addresses.size()));
            for (int document = 0; document < int(addresses.size()); ++document)
                snapshot->documents.insert(addresses[size_t(document)], document);
            return {indexOf(texts, unread), snapshot};
        }));
}

void EntrySearch::watchBuild(QFuture<Built> build)
{
    // The last future keeps a copy of the index it made, often the last one
    // left once the kept indexes were let go: a big blog's is milliseconds
    // to free, on a worker rather than in this turn.
    QFuture<Built> last = m_watcher.future();
    m_watcher.setFuture(std::move(build));
    freeOnWorker(std::move(last));
}

void EntrySearch::indexMade()
{
    m_building = false;
    Built built = m_watcher.result();
    if (!built.first) {
        m_rowsDirty = true;
        scheduleIndex(true);
        return;
    }
    // The rest of the index whose first pieces answer already.
    if (built.second != m_current.snapshot)
        keepIndex();
    const bool extends = built.second == m_current.snapshot;
    if (m_answering && m_answering->snapshot == built.second)
        freeOnWorker(std::exchange(m_answering, nullptr));
    m_current.index = std::move(built.first);
    m_current.snapshot = std::move(built.second);
    m_current.documents = std::move(m_current.snapshot->documents);
    // The rows its first pieces held keep their documents.
    if (extends && !m_rowsDirty)
        mapRows();
    else
        m_rowsDirty = true;
    // Made of a list shown before this one, which an index kept answers for.
    adoptIndexOfList();
    emit indexed(extends);
}

void EntrySearch::ensureRows() const
{
    if (!m_rowsDirty)
        return;
    m_rowsDirty = false;
    m_heldAt.reset();
    const int rows = m_entries->rowCount();
    m_documentOfRow.assign(size_t(rows), -1);
    m_missing = rows;
    if (!m_current.index)
        return;
    mapRows();
}

void EntrySearch::mapRows() const
{
    const int rows = int(m_documentOfRow.size());
    // The rows checked already keep their answer; those mapped now are
    // checked here.
    const bool checked = m_heldAt && m_heldRows.size() == size_t(rows);
    const int indexed = m_current.index->size();
    std::atomic<int> missing{0};
    // Read only here and there while this thread waits.
    const QHash<const Entry*, int>& documents = m_current.documents;
    const Snapshot& snapshot = *m_current.snapshot;
    // The entry the index was made of lives still, as the row's own: not
    // another made where a gone one was. One read after the first pieces of
    // the index is not in it yet.
    const auto isRows = [&](int document, const EntryPtr& entry) {
        if (document < 0 || document >= indexed)
            return false;
        const std::weak_ptr<Entry>& held = snapshot.entries[size_t(document)];
        return !held.owner_before(entry) && !entry.owner_before(held);
    };
    forRows(rows, [&](int from, int to) {
        int missed = 0;
        // The rows mostly follow the order the entries were indexed in: the
        // document after the last row's is tried before the table.
        int next = -1;
        for (int row = from; row < to; ++row) {
            int& mapped = m_documentOfRow[size_t(row)];
            if (mapped >= 0) {
                next = mapped + 1;
                continue;
            }
            const EntryPtr& entry = m_entries->entryPtrAt(row);
            if (!entry) {
                ++missed;
                continue;
            }
            const int document = isRows(next, entry) ? next : documents.value(entry.get(), -1);
            if (isRows(document, entry)) {
                mapped = document;
                next = document + 1;
                if (checked)
                    m_heldRows[size_t(row)] = documentOf(row);
            } else {
                ++missed;
                next = -1;
            }
        }
        missing += missed;
    });
    m_missing = missing;
}

int EntrySearch::documentOf(int row) const
{
    const int document = m_documentOfRow[size_t(row)];
    if (document < 0)
        return -1;
    const Entry* entry = m_entries->entryAt(row);
    return entry && entry->changeCount() == m_current.snapshot->changes[size_t(document)] ? document
                                                                                          : -1;
}

void EntrySearch::checkRows() const
{
    if (m_documentOfRow.size() != size_t(m_entries->rowCount()))
        m_rowsDirty = true;
    ensureRows();
    const quint64 changes = ModelRecord::changesOfAll();
    if (m_heldAt == changes)
        return;
    const int rows = int(m_documentOfRow.size());
    m_heldRows.assign(size_t(rows), -1);
    forRows(rows, [this](int from, int to) {
        for (int row = from; row < to; ++row)
            m_heldRows[size_t(row)] = documentOf(row);
    });
    m_heldAt = changes;
}

bool EntrySearch::matchesRow(int row, const QString& needle, int fields) const
{
    if (needle.isEmpty())
        return true;
    const EntryListModel::SearchTexts& texts = m_entries->searchTextsAt(row);
    const auto has = [&](int field, const QString& text) {
        return (fields & field) && text.contains(needle);
    };
    using I = EntrySearchIndex;
    return has(I::Title, texts.title) || has(I::Body, texts.body) ||
           has(I::Extended, texts.extended) || has(I::Summary, texts.summary) ||
           has(I::Keywords, texts.keywords) || has(I::Tags, texts.tags);
}

bool EntrySearch::entryHolds(const Entry& entry, const QString& needle, int fields)
{
    using I = EntrySearchIndex;
    const auto has = [&](int field, const QString& text) {
        return (fields & field) && LoweredText::holds(text, needle);
    };
    if (has(I::Title, entry.title()) || has(I::Body, entry.body()) ||
        has(I::Extended, entry.extended()) || has(I::Summary, entry.summary()) ||
        has(I::Keywords, entry.keywords()))
        return true;
    if (!(fields & I::Tags))
        return false;
    const auto categories = entry.categories();
    if (!categories)
        return false;
    QStringList tags;
    for (const CategoryPtr& category : *categories) {
        if (category && category->isTag())
            tags.append(category->title());
    }
    return LoweredText::holds(tags.join(QLatin1Char('\n')), needle);
}

void EntrySearch::scanRows(const QString& needle, int fields, const std::vector<char>* within,
                           std::vector<char>& found) const
{
    const int rows = int(found.size());
    // A row listed from its blog's index holds no texts yet: only an empty
    // search keeps it.
    if (needle.isEmpty()) {
        for (int row = 0; row < rows; ++row)
            found[size_t(row)] = !within || (*within)[size_t(row)];
        return;
    }
    std::vector<const Entry*> entries(size_t(rows), nullptr);
    for (int row = 0; row < rows; ++row) {
        if (!within || (*within)[size_t(row)])
            entries[size_t(row)] = m_entries->entryAt(row);
    }
    // The entries' texts are read where they are, on a few threads each
    // with rows of its own, while this one waits: nothing changes them
    // meanwhile. Texts an entry let go are read back from its file, which
    // only this thread does: those rows are left for after.
    constexpr char later = 2;
    const bool readsTexts = fields & (EntrySearchIndex::Body | EntrySearchIndex::Extended);
    const auto scan = [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            const Entry* entry = entries[size_t(row)];
            if (!entry)
                continue;
            if (readsTexts && !entry->textsLoaded())
                found[size_t(row)] = later;
            else
                found[size_t(row)] = entryHolds(*entry, needle, fields);
        }
    };
    forRows(rows, scan);
    for (int row = 0; row < rows; ++row) {
        if (found[size_t(row)] == later)
            found[size_t(row)] = matchesRow(row, needle, fields);
    }
}

std::vector<char> EntrySearch::matches(const QString& needle, int fields,
                                       const std::vector<char>* within)
{
    answerMore();
    const int rows = m_entries->rowCount();
    std::vector<char> found(size_t(rows), 0);
    const auto allowed = [within](int row) { return !within || (*within)[size_t(row)]; };
    if (!m_current.index) {
        scanRows(needle, fields, within, found);
        return found;
    }
    checkRows();
    EntrySearchIndex::DocumentSet candidates;
    if (within) {
        candidates.assign((size_t(m_current.index->size()) + 63) / 64, 0);
        for (int row = 0; row < rows; ++row) {
            const int document = m_heldRows[size_t(row)];
            if (document >= 0 && (*within)[size_t(row)])
                candidates[size_t(document) >> 6] |= quint64(1) << (document & 63);
        }
    } else {
        candidates = m_current.index->all();
    }
    const EntrySearchIndex::DocumentSet held = m_current.index->find(needle, fields, candidates);
    // The rows the index does not hold as they are now are tested as
    // without it (a blog just shown while its index is made).
    std::vector<char> stale(size_t(rows), 0);
    int staleCount = 0;
    for (int row = 0; row < rows; ++row) {
        if (!allowed(row))
            continue;
        const int document = m_heldRows[size_t(row)];
        if (document >= 0) {
            found[size_t(row)] = EntrySearchIndex::contains(held, document);
        } else {
            stale[size_t(row)] = 1;
            ++staleCount;
        }
    }
    if (staleCount > 0) {
        std::vector<char> scanned(size_t(rows), 0);
        scanRows(needle, fields, &stale, scanned);
        for (int row = 0; row < rows; ++row) {
            if (stale[size_t(row)])
                found[size_t(row)] = scanned[size_t(row)];
        }
    }
    if (staleCount > staleLimit(rows) || m_missing > staleLimit(rows))
        scheduleIndex();
    return found;
}
