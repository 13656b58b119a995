#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// What the entries list shows of a blog, kept in a file beside the blog's
// folder of entry files ("<folder name>.list" in the account's folder), so
// that a blog not read yet is listed at once while its files are read.
//
// A cache, never the source of truth: it holds the state of the folder it
// was made from (the folder's modification time, which every write,
// rename and removal of an entry file changes), and a file made from
// another state, of another version, cut short or damaged is not used; the
// next full read of the folder writes it anew.
class BlogLightIndex {
public:
    // One entry as the list shows it and sorts it.
    struct Row {
        QString uniqueID;
        QString title;
        qint64 date = 0; // milliseconds since 1970
        int flag = 0;
        // The keys of the entry's attachments, which the attachment library
        // keeps from expiring.
        QStringList attachments;
    };
    using Rows = std::vector<Row>;

    // "<folder>.list" for the blog folder at `folder`.
    static QString pathFor(const QString& folder);
    // The folder's state as the index records it: its modification time in
    // nanoseconds; nullopt when the folder is missing.
    static std::optional<qint64> folderStamp(const QString& folder);

    // The rows, when the file was made from the folder as it is now and is
    // whole; nullopt otherwise.
    static std::shared_ptr<const Rows> read(const QString& folder);
    // Whether the file was made from the folder as it is in state `stamp`
    // (its header says so; the rows are not read).
    static bool isCurrent(const QString& folder, qint64 stamp);
    // The same, and its rows are whole (read and checked, not made into rows).
    static bool isWhole(const QString& folder, qint64 stamp);
    // The rows of `entries`, in that order; on the entries' thread (their
    // getters store defaults).
    static Rows rowsOf(const QList<EntryPtr>& entries);
    static Row rowOf(const Entry& entry);
    // Writes the rows as made from the folder in state `stamp`, on any
    // thread; false when it could not be written (nothing else depends on it).
    static bool write(const QString& folder, qint64 stamp, const Rows& rows);
    // Removes the file: the folder's entries are no longer what it says.
    static void forget(const QString& folder);
};
