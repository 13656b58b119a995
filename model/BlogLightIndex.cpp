#include "BlogLightIndex.h"

#include "AtomicFile.h"
#include "Entry.h"
#include "ModelLog.h"
#include "RegularFile.h"
#include "StringExtensions.h"

#include <QFile>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char magic[8] = {'P', 'L', 'U', 'M', 'L', 'I', 'S', 'T'};
// Raised whenever the layout below changes: a file of another version is
// not read.
constexpr quint32 version = 2;
// No index of a blog comes near this; a larger file is not read.
constexpr qint64 maxSize = 512 * 1024 * 1024;

struct Header {
    char magic[8];
    quint32 version;
    quint32 count;
    qint64 stamp;
    quint64 payloadSize;
    quint64 payloadHash;
};

struct RowHeader {
    qint64 date;
    qint32 flag;
    quint32 idLength; // UTF-16 code units
    quint32 titleLength;
    quint32 attachmentCount; // each a quint32 length in UTF-16 code units, then the text
};

template <class T> void append(QByteArray& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void appendText(QByteArray& bytes, const QString& text)
{
    bytes.append(reinterpret_cast<const char*>(text.constData()),
                 text.size() * qsizetype(sizeof(QChar)));
}

} // namespace

QString BlogLightIndex::pathFor(const QString& folder)
{
    return folder + QStringLiteral(".list");
}

std::optional<qint64> BlogLightIndex::folderStamp(const QString& folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

namespace {

// The file's rows when it was made from the folder in state `stamp` and is
// whole; nullopt otherwise.
std::optional<std::pair<Header, QByteArray>> wholeFile(const QString& path, qint64 stamp)
{
    std::optional<QByteArray> bytes = RegularFile::read(path, maxSize);
    if (!bytes || bytes->size() < qsizetype(sizeof(Header)))
        return std::nullopt;
    Header header;
    std::memcpy(&header, bytes->constData(), sizeof header);
    const qsizetype payloadSize = bytes->size() - qsizetype(sizeof header);
    if (std::memcmp(header.magic, magic, sizeof magic) != 0 || header.version != version ||
        header.stamp != stamp || header.payloadSize != quint64(payloadSize))
        return std::nullopt;
    const QByteArrayView payload(bytes->constData() + sizeof header, payloadSize);
    if (rv::contentHash64(payload) != header.payloadHash)
        return std::nullopt;
    return std::pair{header, std::move(*bytes)};
}

} // namespace

std::shared_ptr<const BlogLightIndex::Rows> BlogLightIndex::read(const QString& folder)
{
    const std::optional<qint64> stamp = folderStamp(folder);
    if (!stamp)
        return nullptr;
    const auto file = wholeFile(pathFor(folder), *stamp);
    if (!file)
        return nullptr;
    const Header& header = file->first;
    const QByteArrayView payload = QByteArrayView(file->second).sliced(qsizetype(sizeof header));

    auto rows = std::make_shared<Rows>();
    rows->reserve(header.count);
    const char* at = payload.data();
    const char* end = at + payload.size();
    for (quint32 i = 0; i < header.count; ++i) {
        RowHeader row;
        if (end - at < qsizetype(sizeof row))
            return nullptr;
        std::memcpy(&row, at, sizeof row);
        at += sizeof row;
        const qsizetype textBytes = (qsizetype(row.idLength) + row.titleLength) * 2;
        if (end - at < textBytes)
            return nullptr;
        Row made;
        made.uniqueID = QString(reinterpret_cast<const QChar*>(at), row.idLength);
        at += qsizetype(row.idLength) * 2;
        made.title = QString(reinterpret_cast<const QChar*>(at), row.titleLength);
        at += qsizetype(row.titleLength) * 2;
        made.attachments.reserve(qMin(row.attachmentCount, quint32(end - at) / 4));
        for (quint32 a = 0; a < row.attachmentCount; ++a) {
            quint32 length = 0;
            if (end - at < qsizetype(sizeof length))
                return nullptr;
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            if ((end - at) / 2 < qsizetype(length))
                return nullptr;
            made.attachments.append(QString(reinterpret_cast<const QChar*>(at), length));
            at += qsizetype(length) * 2;
        }
        made.date = row.date;
        made.flag = row.flag;
        rows->push_back(std::move(made));
    }
    if (at != end)
        return nullptr;
    return rows;
}

bool BlogLightIndex::isCurrent(const QString& folder, qint64 stamp)
{
    QFile file(pathFor(folder));
    Header header;
    if (!file.open(QIODevice::ReadOnly) ||
        file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header))
        return false;
    return std::memcmp(header.magic, magic, sizeof magic) == 0 && header.version == version &&
           header.stamp == stamp && quint64(file.size()) == sizeof header + header.payloadSize;
}

bool BlogLightIndex::isWhole(const QString& folder, qint64 stamp)
{
    return wholeFile(pathFor(folder), stamp).has_value();
}

BlogLightIndex::Rows BlogLightIndex::rowsOf(const QList<EntryPtr>& entries)
{
    Rows rows;
    rows.reserve(size_t(entries.size()));
    for (const EntryPtr& entry : entries)
        rows.push_back(rowOf(*entry));
    return rows;
}

BlogLightIndex::Row BlogLightIndex::rowOf(const Entry& entry)
{
    // The date as the entry's file holds it, to the second: an entry made
    // here carries milliseconds its file does not, and a row that says
    // otherwise than the entry read from the file is shown and sorted anew.
    const qint64 date = entry.entryDateMSecs();
    const qint64 seconds = date / 1000 - (date % 1000 < 0 ? 1 : 0);
    return {entry.uniqueID(), entry.title(), seconds * 1000, entry.flag(),
            entry.attachments().value_or(QStringList())};
}

bool BlogLightIndex::write(const QString& folder, qint64 stamp, const Rows& rows)
{
    QByteArray payload;
    payload.reserve(qsizetype(rows.size()) * 96);
    for (const Row& row : rows) {
        append(payload, RowHeader{row.date, row.flag, quint32(row.uniqueID.size()),
                                  quint32(row.title.size()), quint32(row.attachments.size())});
        appendText(payload, row.uniqueID);
        appendText(payload, row.title);
        for (const QString& key : row.attachments) {
            append(payload, quint32(key.size()));
            appendText(payload, key);
        }
    }
    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.version = version;
    header.count = quint32(rows.size());
    header.stamp = stamp;
    header.payloadSize = quint64(payload.size());
    header.payloadHash = rv::contentHash64(payload);
    QByteArray bytes;
    bytes.reserve(qsizetype(sizeof header) + payload.size());
    append(bytes, header);
    bytes += payload;
    QString error;
    if (!AtomicFile::write(pathFor(folder), bytes, &error)) {
        qCWarning(lcStore).noquote() << error;
        return false;
    }
    return true;
}

void BlogLightIndex::forget(const QString& folder)
{
    QFile::remove(pathFor(folder));
}
