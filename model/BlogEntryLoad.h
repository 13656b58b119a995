#pragma once

#include "ModelTypes.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One reading of a blog folder's entry files: the files are read and
// parsed on a few worker threads, a run at a time, while the thread that
// started the reading makes the records of the runs already parsed, in file
// name order, as much of them as it is given time for at each step.
class BlogEntryLoad {
public:
    // One entry as read, and the file it came from.
    struct Loaded {
        EntryPtr entry;
        QString name;     // of the file it was read from
        QString own;      // of its own file
        quint64 hash;     // of the file's bytes
        QString replaced; // the file its own one is to replace (the store says)
    };

    // Lists the folder and starts the workers (`workers` 0: everything on
    // the calling thread, in steps).
    BlogEntryLoad(const QString& folder, int workers);
    ~BlogEntryLoad();
    BlogEntryLoad(const BlogEntryLoad&) = delete;
    BlogEntryLoad& operator=(const BlogEntryLoad&) = delete;

    // Makes records until the time is up (a negative budget: until done);
    // true once every file is made into a record or skipped.
    bool step(qint64 budgetNs = -1);
    bool done() const { return m_next >= m_names.size(); }

    const QString& folder() const { return m_folder; }
    std::vector<Loaded>& loaded() { return m_loaded; }
    // The files that are no readable entry file.
    const QStringList& skipped() const { return m_skipped; }

private:
    struct Parsed;
    using Run = std::vector<Parsed>;
    static Run parseRun(const QString& folder, const QStringList& names, qsizetype from,
                        qsizetype to);
    void build(Parsed& file);

    QString m_folder;
    QStringList m_names;
    int m_workers;
    std::vector<QFuture<Run>> m_runs;
    Run m_run;                 // the run being made into records
    qsizetype m_runStart = -1; // the index of its first file
    qsizetype m_next = 0;      // the first file not made into a record yet
    std::vector<Loaded> m_loaded;
    QStringList m_skipped;
};
