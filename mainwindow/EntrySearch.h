#pragma once

#include "EntrySearchIndex.h"
#include "EntryTexts.h"
#include "ModelTypes.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <vector>

class Blog;
class Entry;
class EntryListModel;

// The search over the entries of the list: which rows hold a search text in
// the fields of a search mode, a lower-case substring test of each field.
//
// The list's texts are indexed off the GUI thread whenever the list is new
// (EntrySearchIndex), while its blogs are read when they are read in the
// background: the texts of every few hundred entries are lowered as soon as
// they are read, and a piece of the index is made of each longer run,
// sharing them; a piece answers from its texts lowered (reading them all)
// until its index is made, so that all but the last few entries read answer
// at once, and each key answers from as much of the index as is made then.
// Until the index is there, and for the entries changed or added since it
// was made, the texts are tested one by one, on a few threads when they are
// many. When too many have changed, the index is made again. The indexes of
// lists shown before are kept while their entries live, so that a blog
// shown again needs none made.
class EntrySearch : public QObject {
    Q_OBJECT
public:
    explicit EntrySearch(EntryListModel* entries, QObject* parent = nullptr);
    ~EntrySearch() override;

    // The fields (EntrySearchIndex::Field bits) a search mode looks at.
    static int fieldsOf(int mode);

    // One flag a row of the list: whether one of `fields` holds `needle`
    // (lower-cased already). With `within`, only the rows it flags can.
    std::vector<char> matches(const QString& needle, int fields,
                              const std::vector<char>* within = nullptr);
    bool matchesRow(int row, const QString& needle, int fields) const;

    // Whether the index answers for the list as it is now.
    bool isIndexed() const { return m_current.index != nullptr; }
    // The rows of the list moved or changed in number.
    void rowsShifted() { m_rowsDirty = true; }

signals:
    // A new index answers from now on; `extended`: the rest of the one that
    // answered already (its first pieces), so that no answer changes.
    void indexed(bool extended);

private:
    struct Snapshot {
        std::vector<std::weak_ptr<Entry>> entries;
        std::vector<quint64> changes;
        // The document of each entry, made where the index is.
        QHash<const Entry*, int> documents;
    };
    using IndexPtr = std::shared_ptr<const EntrySearchIndex>;
    // The texts taken from the list so far, a slice of rows at a time.
    struct Gathering;
    // The pieces of the index of a list read, and its texts lowered, as
    // they are made.
    struct Pieces;
    // The texts of the entries of the list's blogs as they are read, and the
    // pieces of the index made of them so far.
    struct Reading;
    using Unread = std::vector<std::pair<size_t, EntryTexts::Source>>;
    using Built = std::pair<std::shared_ptr<const EntrySearchIndex>, std::shared_ptr<Snapshot>>;

    // Takes the entry's texts for the index: those it let go are read from
    // its file by indexOf(), listed in `unread`.
    static void takeTexts(const Entry& entry, std::vector<EntrySearchIndex::Texts>& texts,
                          Unread& unread);
    // Reads the texts the entries let go from their files.
    static void readUnread(std::vector<EntrySearchIndex::Texts>& texts, const Unread& unread);
    // The index of `texts` (on a worker thread).
    static std::shared_ptr<const EntrySearchIndex>
    indexOf(std::vector<EntrySearchIndex::Texts>& texts, const Unread& unread);
    // A piece of the index of a blog being read, made on a pool of its own
    // from its texts and sharing its runs `lowered`.
    static QFuture<IndexPtr> makePiece(std::vector<EntrySearchIndex::Texts> texts, Unread unread,
                                       std::vector<QFuture<IndexPtr>> lowered);
    // Has the texts of the last `count` entries read lowered.
    void lowerLastRun(Reading& reading, size_t count);
    // Follows the reading of the list's blogs while they are read; once the
    // list is read, answers from the pieces made and has the rest made.
    // True when the list's index comes from there.
    bool followReading();
    void entryRead(const EntryPtr& entry);
    void finishReading();
    // The list read answers from the pieces made since the last key.
    void answerMore();
    // Whether one of the entry's `fields` holds `needle`, read from its texts
    // as they are (any thread, while the entry does not change).
    static bool entryHolds(const Entry& entry, const QString& needle, int fields);
    // The rows' flags without the index, into `found` (one a row).
    void scanRows(const QString& needle, int fields, const std::vector<char>* within,
                  std::vector<char>& found) const;
    // The index made for the list shown before goes among those kept.
    void keepIndex();
    // The index kept of the entries the list shows now, if any, answers.
    void adoptIndexOfList();
    // Lets the indexes of entries gone since go.
    void dropGoneIndexes();
    // `renew`: the list is a new one, and an index being made of the old
    // one is of no use.
    void scheduleIndex(bool renew = false) const;
    // Takes the texts of a slice of rows; once all are taken, has the index made.
    void makeIndex();
    // Watches `build` in place of the last index being made.
    void watchBuild(QFuture<Built> build);
    void indexMade();
    void ensureRows() const;
    // Finds the documents of the rows that have none yet.
    void mapRows() const;
    // The row's document in the index when the index holds its texts as
    // they are now; -1 otherwise.
    int documentOf(int row) const;
    // Makes m_heldRows answer for the rows and records as they are now.
    void checkRows() const;

    // An index, the entries it was made of, and the document of each.
    struct Indexed {
        std::shared_ptr<const EntrySearchIndex> index;
        std::shared_ptr<Snapshot> snapshot;
        QHash<const Entry*, int> documents;
    };

    EntryListModel* m_entries;
    // The index of the list shown (empty until one is made).
    Indexed m_current;
    // Indexes of lists shown before, while their entries live: a blog shown
    // again is searched at once, its texts perhaps let go meanwhile.
    static constexpr size_t MaxKept = 3;
    std::vector<Indexed> m_kept;
    mutable std::vector<int> m_documentOfRow;
    mutable int m_missing = 0; // rows the index does not hold
    // documentOf() each row, kept while no record changes (a key reads each
    // entry once, not at every key) and the rows keep their documents.
    mutable std::vector<int> m_heldRows;
    mutable std::optional<quint64> m_heldAt; // ModelRecord::changesOfAll() then
    mutable bool m_rowsDirty = true;
    mutable bool m_scheduled = false;
    mutable std::unique_ptr<Gathering> m_gathering;
    std::unique_ptr<Reading> m_reading;
    // What answers for the list read until its whole index is made.
    std::shared_ptr<Pieces> m_answering;
    // Lowers the texts of the entries being read, apart from the pool that
    // makes the pieces, so that it never waits for one.
    QThreadPool m_lowering;
    bool m_building = false;
    QFutureWatcher<Built> m_watcher;
};
