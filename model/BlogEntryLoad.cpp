#include "BlogEntryLoad.h"

#include "Entry.h"
#include "EntryFile.h"
#include "ModelLog.h"
#include "RegularFile.h"
#include "StringExtensions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Files handed from the workers to the building thread at a time.
constexpr qsizetype RunLength = 64;

// The entry files of the folder by name, as QDir lists files ("*.plumet" in
// any letter case, hidden ones too, links to files), from one pass over the
// folder: a file is looked at on its own only when the folder does not say
// what it is.
QStringList entryFileNames(const QString& folder)
{
    QStringList names;
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return names;
    const QLatin1StringView extension(EntryFile::extension);
    while (const dirent* item = ::readdir(directory)) {
        const QString name = QFile::decodeName(item->d_name);
        if (name.size() <= extension.size() || !name.endsWith(extension, Qt::CaseInsensitive))
            continue;
        bool file = item->d_type == DT_REG;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            struct stat status {};
            file = ::fstatat(::dirfd(directory), item->d_name, &status, 0) == 0 &&
                   S_ISREG(status.st_mode);
        }
        if (file)
            names.append(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

QThreadPool& loadPool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

// One file as a worker leaves it: plain values only.
struct BlogEntryLoad::Parsed {
    QString name;
    std::optional<QVariantMap> dictionary;
    quint64 hash = 0;
    // The identifier the file names, when it is a text, and the name of the
    // file of that identifier, with its hash.
    QString textID;
    QString ownName;
    quint64 ownKey = 0;
    // The entry date the file holds, as milliseconds since 1970.
    std::optional<qint64> dateMSecs;
    QString error;
};

BlogEntryLoad::Run BlogEntryLoad::parseRun(const QString& folder, const QStringList& names,
                                           qsizetype from, qsizetype to)
{
    Run run;
    run.reserve(size_t(to - from));
    for (qsizetype i = from; i < to; ++i) {
        Parsed parsed;
        parsed.name = names.at(i);
        // Kind and size are checked before a byte is read: a link to a
        // device or a huge file must not cost memory, least of all on
        // several threads at once.
        const std::optional<QByteArray> bytes = RegularFile::read(
            folder + QLatin1Char('/') + parsed.name, EntryFile::MaxSize, &parsed.error);
        if (bytes) {
            parsed.dictionary = EntryFile::readDictionary(*bytes, &parsed.error);
            if (parsed.dictionary) {
                parsed.dateMSecs = EntryFile::prepareFileDictionary(*parsed.dictionary);
                parsed.hash = rv::contentHash64(*bytes);
                const QVariant id = parsed.dictionary->value(QStringLiteral("uniqueID"));
                if (id.typeId() == QMetaType::QString) {
                    parsed.textID = id.toString();
                    parsed.ownName = EntryFile::fileName(parsed.textID);
                    parsed.ownKey = rv::contentHash64(QFile::encodeName(parsed.ownName));
                }
            }
        }
        run.push_back(std::move(parsed));
    }
    return run;
}

BlogEntryLoad::BlogEntryLoad(const QString& folder, int workers, Made made)
    : m_folder(folder), m_workers(workers), m_made(std::move(made))
{
    if (workers <= 0) {
        m_names = entryFileNames(folder);
        m_listed = true;
        m_loaded.reserve(size_t(m_names.size()));
        m_ownFiles.reserve(m_names.size());
        return;
    }
    if (loadPool().maxThreadCount() != workers)
        loadPool().setMaxThreadCount(workers);
    // Listed there too: a folder of thousands of files takes a while to read.
    m_listing = QtConcurrent::run(&loadPool(), [folder] { return entryFileNames(folder); });
}

BlogEntryLoad::~BlogEntryLoad()
{
    // Workers still reading are let finish: they hold copies of what they read.
    m_listing.cancel();
    for (QFuture<Run>& run : m_runs)
        run.cancel();
}

bool BlogEntryLoad::takeListing(bool wait)
{
    if (m_listed)
        return true;
    if (!wait && !m_listing.isFinished())
        return false;
    m_names = m_listing.takeResult();
    m_listed = true;
    m_loaded.reserve(size_t(m_names.size()));
    m_ownFiles.reserve(m_names.size());
    m_runs.resize(size_t((m_names.size() + RunLength - 1) / RunLength));
    readAhead(0);
    return true;
}

void BlogEntryLoad::readAhead(size_t building)
{
    // Only a few runs are read ahead of the one being made into records:
    // what a parsed file holds is several times what its record does, and
    // the workers read far faster than records are made between other work,
    // so a big blog read ahead whole would hold every file parsed at once.
    const size_t ahead = size_t(std::max(2, m_workers * 2));
    for (; m_submitted < m_runs.size() && m_submitted <= building + ahead; ++m_submitted) {
        const qsizetype from = qsizetype(m_submitted) * RunLength;
        const qsizetype to = std::min(m_names.size(), from + RunLength);
        m_runs[m_submitted] =
            QtConcurrent::run(&loadPool(), [folder = m_folder, names = m_names, from, to] {
                return parseRun(folder, names, from, to);
            });
    }
}

bool BlogEntryLoad::step(qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    const bool wait = budgetNs < 0;
    m_waiting = false;
    if (!takeListing(wait)) {
        m_waiting = true;
        return false;
    }
    while (m_next < m_names.size()) {
        const qsizetype runStart = m_next - m_next % RunLength;
        if (runStart != m_runStart) {
            if (m_workers > 0) {
                const size_t index = size_t(runStart / RunLength);
                QFuture<Run>& run = m_runs[index];
                if (!wait && !run.isFinished()) {
                    m_waiting = true;
                    break;
                }
                m_run = run.takeResult();
                run = {};
                readAhead(index);
            } else {
                m_run = parseRun(m_folder, m_names, runStart,
                                 std::min(m_names.size(), runStart + RunLength));
            }
            m_runStart = runStart;
        }
        build(m_run[size_t(m_next - runStart)]);
        ++m_next;
        if (!wait && clock.nsecsElapsed() >= budgetNs)
            return false;
    }
    if (m_next < m_names.size())
        return false;
    m_run = {};
    return sortOut(clock, budgetNs);
}

bool BlogEntryLoad::sortOut(const QElapsedTimer& clock, qint64 budgetNs)
{
    if (m_sorted == 0)
        m_entries.reserve(qsizetype(m_loaded.size()));
    for (; m_sorted < m_loaded.size(); ++m_sorted) {
        if (budgetNs >= 0 && m_sorted % 64 == 0 && clock.nsecsElapsed() >= budgetNs)
            return false;
        Loaded& item = m_loaded[m_sorted];
        if (item.own != item.name) {
            const auto original = m_ownFiles.constFind(item.own);
            if (original != m_ownFiles.cend() && original.value() == item.hash) {
                m_redundant.append(item.name);
                item.entry.reset();
                continue;
            }
            if (original == m_ownFiles.cend() &&
                !QFileInfo(m_folder + QLatin1Char('/') + item.own).isFile()) {
                item.replaced = item.name;
                m_replacing.push_back(m_sorted);
            }
        }
        m_entries.append(item.entry);
    }
    m_ownFiles = {};
    return true;
}

void BlogEntryLoad::build(Parsed& file)
{
    if (!file.dictionary) {
        // Left on disk as it is: a later program version or the user may still read it.
        qCWarning(lcStore).noquote()
            << QStringLiteral("Failed to load file at \"%1/%2\"").arg(m_folder, file.name);
        qCWarning(lcStore).noquote() << file.error;
        m_skipped.append(file.name);
        return;
    }
    EntryPtr entry = EntryFile::entryFromFileDictionary(*file.dictionary, true, file.dateMSecs);
    const bool named = !file.ownName.isNull() && entry->uniqueID() == file.textID;
    QString own = named ? std::move(file.ownName) : EntryFile::fileName(*entry);
    const quint64 ownKey = named ? file.ownKey : rv::contentHash64(QFile::encodeName(own));
    file.dictionary.reset();
    if (own == file.name)
        m_ownFiles.insert(own, file.hash);
    m_loaded.push_back(
        {std::move(entry), std::move(file.name), std::move(own), ownKey, file.hash, {}});
    if (m_made)
        m_made(m_loaded.back());
}
