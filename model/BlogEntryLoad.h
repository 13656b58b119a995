#pragma once

#include "BlogEntryList.h"
#include "ModelTypes.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// One reading of a blog folder's entry files: the folder is listed and the
// files read and parsed on a few worker threads, a run at a time, while the
// thread that started the reading makes the records of the runs already
// parsed, in file name order, as much of them as it is given time for at
// each step. A step given a time never waits for the workers: it ends early
// instead (waiting() says so), and the thread goes on with its other work.
class BlogEntryLoad {
public:
    // One entry as read, and the file it came from.
    struct Loaded {
        EntryPtr entry;
        QString name;     // of the file it was read from
        QString own;      // of its own file
        quint64 ownKey;   // a hash of `own`, as the entry's file mark keeps it
        quint64 hash;     // of the file's bytes
        QString replaced; // the file its own one is to replace (the store says)
    };

    // Told of each record as it is made, before the next one; the time it
    // takes counts in the step's.
    using Made = std::function<void(const Loaded&)>;

    // Starts listing the folder and reading its files on `workers` threads
    // (0: everything on the calling thread, in steps).
    BlogEntryLoad(const QString& folder, int workers, Made made = {});
    ~BlogEntryLoad();
    BlogEntryLoad(const BlogEntryLoad&) = delete;
    BlogEntryLoad& operator=(const BlogEntryLoad&) = delete;

    // Makes records until the time is up (a negative budget: until done,
    // waiting for the workers as needed); true once every file is made into
    // a record or skipped.
    bool step(qint64 budgetNs = -1);
    bool done() const
    {
        return m_listed && m_next >= m_names.size() && m_sorted == m_loaded.size();
    }
    // Whether the last step ended early because the workers had not read
    // the next files yet.
    bool waiting() const { return m_waiting; }

    const QString& folder() const { return m_folder; }
    // The records made so far, in file name order.
    std::vector<Loaded>& loaded() { return m_loaded; }
    // The files that are no readable entry file.
    const QStringList& skipped() const { return m_skipped; }

    // Once done: the entries of the folder, each once. A copy of an entry's
    // file under another name, holding the same bytes, is the same entry:
    // listed once, its name among redundant(). An entry without a file of
    // its own (as when the file holds no usable identifier) gets one at the
    // next save, which replaces the file it was read from (`replaced`, and
    // among replacing()). A file of its own with other bytes stays as it is,
    // and so does the copy: neither version is dropped.
    BlogEntryList::Prepared takeEntries() { return std::move(m_entries); }
    const QStringList& redundant() const { return m_redundant; }
    const std::vector<size_t>& replacing() const { return m_replacing; }

private:
    struct Parsed;
    using Run = std::vector<Parsed>;
    static Run parseRun(const QString& folder, const QStringList& names, qsizetype from,
                        qsizetype to);
    // Takes the folder's listing once it is there (or waits for it); false while it is not.
    bool takeListing(bool wait);
    // Hands the workers the runs up to a few past `building`, the run being
    // made into records.
    void readAhead(size_t building);
    void build(Parsed& file);
    // Sorts out the records made until the time is up; true once all are.
    bool sortOut(const QElapsedTimer& clock, qint64 budgetNs);

    QString m_folder;
    QStringList m_names;
    int m_workers;
    QFuture<QStringList> m_listing;
    bool m_listed = false;
    bool m_waiting = false;
    std::vector<QFuture<Run>> m_runs; // by run; those not handed over yet are empty
    size_t m_submitted = 0;           // the runs handed to the workers
    Run m_run;                        // the run being made into records
    qsizetype m_runStart = -1;        // the index of its first file
    qsizetype m_next = 0;             // the first file not made into a record yet
    std::vector<Loaded> m_loaded;
    QStringList m_skipped;
    Made m_made;
    QHash<QString, quint64> m_ownFiles; // the files named for their entry, and their hashes
    BlogEntryList::Prepared m_entries;
    QStringList m_redundant;
    std::vector<size_t> m_replacing; // indexes into m_loaded
    size_t m_sorted = 0;             // the records sorted out
};
