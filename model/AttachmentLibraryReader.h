#pragma once

#include "KeyedUnarchiver.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The part of the library's load that runs off the main thread: the file read,
// its attachments as plain values, the expired and orphaned ones left out. The
// records themselves are built on the main thread from what this answers.
class AttachmentLibraryReader {
public:
    // The records read so far, handed to the main thread in archive order
    // while the rest is read, so that it builds them meanwhile. They are also
    // in the result, which alone says whether the file was read in full.
    class Progress {
    public:
        // `readable` is called on a reading thread whenever take() has more.
        explicit Progress(std::function<void()> readable);
        // The chunks of records readable in order since the last call, as
        // they were read: joining them would make the main thread allocate
        // and copy a list as long as the library.
        std::vector<QList<KeyedUnarchiver::PlainRecordRef>> take();
        // How many records the chunks can hold at most.
        qsizetype capacity();

        // For the reading: how many chunks, then each chunk's records.
        void start(size_t chunks);
        void put(size_t chunk, QList<KeyedUnarchiver::PlainRecordRef> kept);

    private:
        std::function<void()> m_readable;
        QMutex m_mutex;
        std::vector<std::optional<QList<KeyedUnarchiver::PlainRecordRef>>> m_chunks;
        size_t m_next = 0;
    };

    struct Options {
        QString path;
        bool expire = true; // "attachment_option"
        qint64 days = 5;    // "remove_attachment_days"; below 1 counts as 1
        double now = 0;     // seconds since 1970
        // Keys stored entries list: their attachments never expire.
        QSet<QString> keysInUse;
        // The media cache folder as MediaCache::realFolder() gives it: the
        // cache copies of expired pictures are deleted from it here.
        QString realCache;
        // Told of the records as they are read; none when null.
        std::shared_ptr<Progress> progress;
    };
    struct Result {
        QList<KeyedUnarchiver::PlainRecordRef> kept; // in archive order
        bool found = false;
        // False when the file could not be read in full and was moved aside.
        bool readable = true;
        QString report;  // the sentence for the user then
        QString movedTo; // where the file went; empty when it could not be moved
        // Cache copies of expired pictures, deleted by the reading.
        QStringList expiredCopies;
        // Their deletion, under way when the reading answers.
        QFuture<void> removal;
        int expired = 0;
        int orphaned = 0;
    };

    static Result read(const Options& options);

    // Seconds after which an uploaded attachment expires: max(1, days) days.
    static double expiryAge(qint64 days);
    // Whether a class name is one of the library's records.
    static bool isAttachmentClass(const QString& className);
};
