#pragma once

#include <QString>
#include <QVariantMap>

// The preferences file in Qt's INI form, as QSettings reads and writes it, so
// that every file written before reads back the same. QSettings alone does not
// see a write cut short by a full disk: it renames a short file over the good
// one and answers success. Here its output is checked before it counts.
class PreferencesFile {
public:
    // Every key of the file at `path` with its value as QSettings reads it.
    static QVariantMap read(const QString& path);

    // Replaces the file at `path` with `values` (keys as QSettings names them,
    // "group/key"). On failure returns false with a sentence naming the file
    // and the cause in *error, and the previous file stays byte for byte.
    static bool write(const QString& path, const QVariantMap& values, QString* error = nullptr);
};
