#include "AttachmentLibraryReader.h"

#include "FreeOnWorker.h"
#include "MediaCache.h"
#include "ModelLog.h"
#include "PropertyList.h"
#include "StoredArchive.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <vector>

namespace {

// Looked up through the record's index of its keys, by texts made once.
QString text(const KeyedUnarchiver::PlainRecord& record, const QString& key)
{
    const auto* found = record.find(key);
    return found && found->second.metaType().id() == QMetaType::QString ? found->second.toString()
                                                                        : QString();
}

std::optional<double> number(const KeyedUnarchiver::PlainRecord& record, const QString& key)
{
    const auto* found = record.find(key);
    if (!found)
        return std::nullopt;
    switch (found->second.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return found->second.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

double AttachmentLibraryReader::expiryAge(qint64 days)
{
    return double(std::max<qint64>(1, days)) * 86400.0;
}

bool AttachmentLibraryReader::isAttachmentClass(const QString& className)
{
    return className == QLatin1String("Attachment") ||
           className == QLatin1String("ImageAttachment") ||
           className == QLatin1String("MovieAttachment");
}

namespace {

// Records are read in chunks of this many, handed out in order as they come.
constexpr qsizetype ChunkSize = 128;

// One part of the root list, read and filtered on a thread of its own: the
// chunks part, part + parts, part + 2 * parts, … so that all parts go
// through the list together and its beginning is read first.
struct Part {
    std::vector<std::pair<qsizetype, qsizetype>> ranges; // (first, count) of each chunk
    std::vector<size_t> chunks;                          // the index of each
    QStringList expiredCopies;
    QString error;
    int strangers = 0, dropped = 0, expired = 0, orphaned = 0;
};

QList<KeyedUnarchiver::PlainRecordRef>
filtered(const QVariantList& elements, const AttachmentLibraryReader::Options& options, Part& part)
{
    const double maxAge = AttachmentLibraryReader::expiryAge(options.days);
    static const QString uploadPathKey = QStringLiteral("uploadPath");
    static const QString filePathKey = QStringLiteral("filePath");
    static const QString createdKey = QStringLiteral("created");
    static const QString uniqueIDKey = QStringLiteral("uniqueID");
    QList<KeyedUnarchiver::PlainRecordRef> kept;
    kept.reserve(elements.size());
    for (const QVariant& item : elements) {
        auto record = item.value<KeyedUnarchiver::PlainRecordRef>();
        if (item.metaType() != QMetaType::fromType<KeyedUnarchiver::PlainRecordRef>() || !record ||
            !AttachmentLibraryReader::isAttachmentClass(record->className)) {
            ++part.strangers;
            continue;
        }
        const QString uploadPath = text(*record, uploadPathKey);
        const QString filePath = text(*record, filePathKey);
        if (uploadPath.isEmpty() && (filePath.isEmpty() || !QFileInfo::exists(filePath))) {
            qCInfo(lcModel).noquote()
                << QStringLiteral("Removing attachment for file %1 because file does not exist")
                       .arg(filePath);
            ++part.orphaned;
            continue;
        }
        // An attachment without a creation time is made now on first read.
        const double created = number(*record, createdKey).value_or(options.now);
        if (!uploadPath.isEmpty() && options.expire && options.now - created >= maxAge &&
            !options.keysInUse.contains(text(*record, uniqueIDKey))) {
            if (record->className == QLatin1String("ImageAttachment") && !filePath.isEmpty())
                part.expiredCopies.append(filePath);
            ++part.expired;
            continue;
        }
        kept.append(std::move(record));
    }
    return kept;
}

void readPart(const QVariant& archive, const AttachmentLibraryReader::Options& options, Part& part,
              std::vector<QList<KeyedUnarchiver::PlainRecordRef>>& chunks)
{
    KeyedUnarchiver::unarchivePlainRootRanges(
        archive, part.ranges,
        [&](size_t range, QVariantList elements) {
            const size_t chunk = part.chunks[range];
            chunks[chunk] = filtered(elements, options, part);
            if (options.progress)
                options.progress->put(chunk, chunks[chunk]);
        },
        &part.error, nullptr, &part.dropped);
}

} // namespace

AttachmentLibraryReader::Progress::Progress(std::function<void()> readable)
    : m_readable(std::move(readable))
{
}

void AttachmentLibraryReader::Progress::start(size_t chunks)
{
    const QMutexLocker lock(&m_mutex);
    m_chunks.assign(chunks, std::nullopt);
    m_next = 0;
}

void AttachmentLibraryReader::Progress::put(size_t chunk,
                                            QList<KeyedUnarchiver::PlainRecordRef> kept)
{
    bool more = false;
    {
        const QMutexLocker lock(&m_mutex);
        if (chunk >= m_chunks.size())
            return;
        m_chunks[chunk] = std::move(kept);
        more = chunk == m_next;
    }
    if (more && m_readable)
        m_readable();
}

std::vector<QList<KeyedUnarchiver::PlainRecordRef>> AttachmentLibraryReader::Progress::take()
{
    std::vector<QList<KeyedUnarchiver::PlainRecordRef>> read;
    const QMutexLocker lock(&m_mutex);
    while (m_next < m_chunks.size() && m_chunks[m_next]) {
        read.push_back(std::move(*m_chunks[m_next]));
        m_chunks[m_next].reset();
        ++m_next;
    }
    return read;
}

qsizetype AttachmentLibraryReader::Progress::capacity()
{
    const QMutexLocker lock(&m_mutex);
    return qsizetype(m_chunks.size()) * ChunkSize;
}

AttachmentLibraryReader::Result AttachmentLibraryReader::read(const Options& options)
{
    Result result;
    if (!QFileInfo::exists(options.path)) {
        qCInfo(lcModel).noquote()
            << QStringLiteral("No attachments file at path %1").arg(options.path);
        return result;
    }
    result.found = true;
    QString problem;
    QVariant archive = PropertyList::readFile(options.path, &problem);
    const qsizetype size = archive.isValid() ? KeyedUnarchiver::rootListSize(archive) : -1;
    if (size < 0) {
        // Not a list of ours: the whole reading says why, and moves it aside.
        const StoredArchive::Loaded loaded = StoredArchive::loadPlain(options.path);
        result.readable = false;
        result.report = loaded.report;
        result.movedTo = loaded.movedTo;
        if (loaded.root.isValid()) // read after all: a file changed under us
            result.movedTo = StoredArchive::moveAside(
                options.path, QStringLiteral("it holds no list"), &result.report);
        return result;
    }
    // The parts are read at once on the pool's threads, and kept in order.
    // The main thread builds the records meanwhile, which takes longer than
    // reading them on half the cores: the other half is left to it and the
    // rest of the program.
    const qsizetype parts =
        std::clamp<qsizetype>(size / 1000, 1, std::max(1, QThread::idealThreadCount() / 2));
    const size_t chunkCount = size_t((size + ChunkSize - 1) / ChunkSize);
    std::vector<Part> work(static_cast<size_t>(parts));
    for (size_t chunk = 0; chunk < chunkCount; ++chunk) {
        Part& part = work[chunk % size_t(parts)];
        const qsizetype first = qsizetype(chunk) * ChunkSize;
        part.ranges.emplace_back(first, std::min(ChunkSize, size - first));
        part.chunks.push_back(chunk);
    }
    std::vector<QList<KeyedUnarchiver::PlainRecordRef>> chunks(chunkCount);
    if (options.progress)
        options.progress->start(chunkCount);
    QtConcurrent::blockingMap(work, [&](Part& part) { readPart(archive, options, part, chunks); });
    // Freeing the parsed tree takes as long as a good part of reading it: it
    // goes on a thread of its own, so the records are handed over now.
    freeOnWorker(std::move(archive));

    int strangers = 0, dropped = 0;
    QString error;
    for (Part& part : work) {
        if (error.isEmpty() && !part.error.isEmpty())
            error = part.error;
        strangers += part.strangers;
        dropped += part.dropped;
        result.expired += part.expired;
        result.orphaned += part.orphaned;
        result.expiredCopies += part.expiredCopies;
    }
    for (QList<KeyedUnarchiver::PlainRecordRef>& chunk : chunks)
        result.kept += std::move(chunk);
    if (!error.isEmpty()) {
        result.movedTo = StoredArchive::moveAside(
            options.path,
            QStringLiteral("The file \"%1\" could not be read. %2").arg(options.path, error),
            &result.report);
        result.readable = false;
        result.kept.clear();
        result.expiredCopies.clear();
        return result;
    }
    // What an expired picture's setFilePath(nil) would have done, on a
    // thread of its own while the records are built: each removal asks the
    // file system a few times. The load ends once it is done.
    if (!result.expiredCopies.isEmpty())
        result.removal =
            QtConcurrent::run([copies = result.expiredCopies, cache = options.realCache] {
                MediaCache::removeOwnedFiles(copies, cache);
            });
    if (strangers > 0 || dropped > 0) {
        // The next save would write less than the file holds: the file goes
        // aside and the library stays unloaded, so no entry loses a key.
        result.movedTo = StoredArchive::moveAside(
            options.path,
            strangers > 0 ? QStringLiteral("some of its records are not attachments")
                          : QStringLiteral("some records inside its attachments could "
                                           "not be read"),
            &result.report);
        result.readable = false;
    }
    return result;
}
