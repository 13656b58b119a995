#pragma once

#include <QByteArray>
#include <QString>

// The one way files are written: the bytes go to a temporary file beside the
// target, which replaces the target only once everything is on disk. A full
// disk or a killed process leaves the previous file as it was.
class AtomicFile {
public:
    // Writes `bytes` to `path`; the folder must exist. On failure returns
    // false with a sentence in *error and leaves any existing file untouched.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // Copies the file at `source` to `path` the same way, a block at a time,
    // so a large file never has to be held whole. On failure returns false
    // with a sentence in *error (naming the file that could not be read or
    // saved) and leaves any existing file at `path` untouched.
    static bool copy(const QString& source, const QString& path, QString* error = nullptr);
};
