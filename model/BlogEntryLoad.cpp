#include "BlogEntryLoad.h"

#include "Entry.h"
#include "EntryFile.h"
#include "ModelLog.h"
#include "RegularFile.h"
#include "StringExtensions.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

#ifdef __GLIBC__
// The program's threads, the loader's workers among them, share two heaps.
// With a heap of its own per thread, what a blog's records hold lies spread
// over heaps that other records still use, so letting the blog go gives
// little back to the system; after five big blogs the program kept a third
// more memory that way.
void fewHeaps()
{
    mallopt(M_ARENA_MAX, 2);
}
Q_CONSTRUCTOR_FUNCTION(fewHeaps)
#endif

} // namespace

// One file as a worker leaves it: plain values only.
struct BlogEntryLoad::Parsed {
    QString name;
    std::optional<QVariantMap> dictionary;
    quint64 hash = 0;
    // The identifier the file names, when it is a text, and the name of the
    // file of that identifier.
    QString textID;
    QString ownName;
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
                EntryFile::prepareFileDictionary(*parsed.dictionary);
                parsed.hash = rv::contentHash64(*bytes);
                const QVariant id = parsed.dictionary->value(QStringLiteral("uniqueID"));
                if (id.typeId() == QMetaType::QString) {
                    parsed.textID = id.toString();
                    parsed.ownName = EntryFile::fileName(parsed.textID);
                }
            }
        }
        run.push_back(std::move(parsed));
    }
    return run;
}

BlogEntryLoad::BlogEntryLoad(const QString& folder, int workers)
    : m_folder(folder), m_names(entryFileNames(folder)), m_workers(workers)
{
    m_loaded.reserve(size_t(m_names.size()));
    if (workers <= 0)
        return;
    if (loadPool().maxThreadCount() != workers)
        loadPool().setMaxThreadCount(workers);
    for (qsizetype from = 0; from < m_names.size(); from += RunLength) {
        const qsizetype to = std::min(m_names.size(), from + RunLength);
        m_runs.push_back(QtConcurrent::run(&loadPool(), [folder, names = m_names, from, to] {
            return parseRun(folder, names, from, to);
        }));
    }
}

BlogEntryLoad::~BlogEntryLoad()
{
    // Workers still reading are let finish: they hold copies of what they read.
    for (QFuture<Run>& run : m_runs)
        run.cancel();
}

bool BlogEntryLoad::step(qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_next < m_names.size()) {
        const qsizetype runStart = m_next - m_next % RunLength;
        if (runStart != m_runStart) {
            if (m_workers > 0)
                m_run = m_runs[size_t(runStart / RunLength)].takeResult();
            else
                m_run = parseRun(m_folder, m_names, runStart,
                                 std::min(m_names.size(), runStart + RunLength));
            m_runStart = runStart;
        }
        build(m_run[size_t(m_next - runStart)]);
        ++m_next;
        if (budgetNs >= 0 && clock.nsecsElapsed() >= budgetNs)
            break;
    }
    return done();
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
    EntryPtr entry = EntryFile::entryFromFileDictionary(*file.dictionary, true);
    QString own = !file.ownName.isNull() && entry->uniqueID() == file.textID
                      ? std::move(file.ownName)
                      : EntryFile::fileName(*entry);
    file.dictionary.reset();
    m_loaded.push_back({std::move(entry), std::move(file.name), std::move(own), file.hash, {}});
}
