#pragma once

#include <QDateTime>
#include <QString>

// A stored list that exists but cannot be read must not be replaced by an
// empty one at the next save; nor may a file another program put in its
// place while plumet ran be written over. Either is set aside under a name
// that says why and when ("<path>.unreadable-<stamp>", "<path>.replaced-
// <stamp>"), so the user keeps the bytes and the program goes on.
class UnreadableFile {
public:
    enum class Why { Unreadable, Replaced };

    // Renames `path` to "<path>.<why>-<yyyy-MM-dd-HHmmss>" (a counter added
    // when that name is taken) and answers the new path, or an empty string
    // when it could not be moved (the system's reason in *error).
    static QString setAside(const QString& path, Why why, QString* error = nullptr,
                            const QDateTime& now = QDateTime::currentDateTime());

    // Sets aside a file that could not be read (Why::Unreadable) and answers
    // the new path, or an empty string when the file could not be moved
    // (reason in *error). `reason` says why the file was unreadable: a few
    // words, or a reader's whole sentence about this file ("The file "<path>"
    // could not be read. ..."), which is not said twice. The report goes into
    // the log and *message.
    static QString moveAside(const QString& path, const QString& reason, QString* message = nullptr,
                             QString* error = nullptr,
                             const QDateTime& now = QDateTime::currentDateTime());
};
