#include "MediaCache.h"

#include "AtomicFile.h"
#include "ModelLog.h"
#include "SupportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <sys/stat.h>

namespace MediaCache {

namespace {

// The folder a FolderScope holds on this thread, if any.
thread_local const QString* scopedFolder = nullptr;

} // namespace

QString folder()
{
    if (scopedFolder)
        return *scopedFolder;
    return cutils::applicationSupportSubFolder(QStringLiteral("cache"));
}

FolderScope::FolderScope() : m_outer(scopedFolder)
{
    m_folder = folder();
    scopedFolder = &m_folder;
}

FolderScope::~FolderScope()
{
    scopedFolder = m_outer;
}

QString newFileName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// Whether `path` could name a file of a cache at all: our own paths are
// absolute and clean, so one with "..", "." or a doubled slash was written by
// someone else.
bool isCleanPath(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(0)) && !QDir::isRelativePath(path) &&
           QDir::cleanPath(path) == path;
}

// The folders' real paths found so far, by the folder as a path names it.
using RealFolders = QHash<QString, QString>;

bool isOwnedFileIn(const QString& path, const QString& realCache,
                   RealFolders* realFolders = nullptr)
{
    if (!isCleanPath(path))
        return false;
    const QFileInfo file(path);
    // The folder the file stands in, with its links resolved; the file itself is
    // looked at without following it.
    const QString parent = file.absolutePath();
    const auto known = realFolders ? realFolders->constFind(parent) : RealFolders::const_iterator();
    const QString realParent = realFolders && known != realFolders->cend()
                                   ? *known
                                   : QFileInfo(parent).canonicalFilePath();
    if (realFolders && known == realFolders->cend())
        realFolders->insert(parent, realParent);
    if (realCache.isEmpty() || realParent != realCache)
        return false;
    struct stat status {};
    if (::lstat(QFile::encodeName(file.absoluteFilePath()).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode);
}

bool removeOwnedFileIn(const QString& path, const QString& realCache,
                       RealFolders* realFolders = nullptr)
{
    if (!isOwnedFileIn(path, realCache, realFolders)) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            qCInfo(lcModel) << "Left" << path << "in place: not a file of the media cache.";
        return false;
    }
    QFile file(path);
    if (!file.remove()) {
        qCWarning(lcModel) << "Could not delete" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString realFolder()
{
    const QString cache = folder();
    return cache.isEmpty() ? QString() : QFileInfo(cache).canonicalFilePath();
}

bool isOwnedFile(const QString& path)
{
    return isCleanPath(path) && isOwnedFileIn(path, realFolder());
}

bool removeOwnedFile(const QString& path)
{
    return removeOwnedFileIn(path, isCleanPath(path) ? realFolder() : QString());
}

int removeOwnedFiles(const QStringList& paths, const QString& realCache)
{
    // The copies of a library stand in a few folders: each folder's links
    // are resolved once, not once a file.
    RealFolders realFolders;
    int removed = 0;
    for (const QString& path : paths)
        removed += removeOwnedFileIn(path, realCache, &realFolders) ? 1 : 0;
    return removed;
}

bool copyFile(const QString& source, const QString& target, QString* error)
{
    if (!QFileInfo(source).isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a file").arg(source);
        return false;
    }
    return AtomicFile::copy(source, target, error);
}

} // namespace MediaCache
