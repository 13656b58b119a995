// An entry's body and extended text: in memory, or let go and read back from
// the entry's file when next used.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

// The two long texts of an entry, which hold most of its bytes. The entry
// store lets them go while the entry's file holds them as they are; they are
// read back from that file at their next use, on the thread that owns the
// entry (the main thread).
//
// The file must still hold the bytes it held when the texts were let go
// (their hash is checked): a file gone, changed by something else or
// unreadable leaves the texts empty with an error that says why, and the
// entry store writes nothing over that file for the entry.
class EntryTexts {
public:
    struct Read {
        QString body;
        QString extended;
    };
    // The body and extended text the entry file at `path` holds, as the entry
    // read from it would have them, when its bytes hash to `hash`; nullopt
    // with a sentence in *error otherwise. Plain values only: any thread may
    // call it.
    static std::optional<Read> read(const QString& path, quint64 hash, QString* error = nullptr);
    // Whether a text reads back from a file as it is (no character the reader
    // leaves out), so that letting it go loses nothing.
    static bool readsBackAsIs(const QString& text);

    const QString& body() const { return m_body; }
    const QString& extended() const { return m_extended; }
    void setBody(const QString& text) { m_body = text; }
    void setExtended(const QString& text) { m_extended = text; }

    bool isLoaded() const { return !m_folder; }
    // Why the texts could not be read back; null while they are here or were
    // not tried yet.
    const QString& error() const { return m_error; }
    // The folder the texts are to be read back from, while they are let go.
    const std::shared_ptr<const QString>& folder() const { return m_folder; }

    // Lets go of both texts, to be read back from `fileName` in `folder`.
    void release(std::shared_ptr<const QString> folder);
    // Reads them back (again, after a failure); false with *error.
    bool load(const QString& fileName, quint64 hash, QString* error);
    // Both texts are being given anew: read back what can be, and otherwise
    // start from empty texts, the failure forgotten.
    void prepareToSet(const QString& fileName, quint64 hash);

    // The file the texts are read back from, and its bytes' hash.
    struct Source {
        QString path;
        quint64 hash = 0;
    };
    // While they are let go and were not found missing.
    std::optional<Source> source(const QString& fileName, quint64 hash) const;

    // Keeps the texts from being let go while the answer is held.
    std::shared_ptr<void> hold();
    bool isHeld() const { return m_holds && *m_holds > 0; }

private:
    QString m_body, m_extended;
    std::shared_ptr<const QString> m_folder; // set while the texts are let go
    QString m_error;
    std::shared_ptr<int> m_holds; // made at the first hold
};
