#include "MediaCache.h"

#include "ModelLog.h"
#include "SupportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

bool isOwnedFileIn(const QString& path, const QString& realCache)
{
    if (!isCleanPath(path))
        return false;
    const QFileInfo file(path);
    // The folder the file stands in, with its links resolved; the file itself is
    // looked at without following it.
    const QString realParent = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (realCache.isEmpty() || realParent != realCache)
        return false;
    struct stat status {};
    if (::lstat(QFile::encodeName(file.absoluteFilePath()).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode);
}

bool removeOwnedFileIn(const QString& path, const QString& realCache)
{
    if (!isOwnedFileIn(path, realCache)) {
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
    int removed = 0;
    for (const QString& path : paths)
        removed += removeOwnedFileIn(path, realCache) ? 1 : 0;
    return removed;
}

bool copyFile(const QString& source, const QString& target, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QFile in(source);
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("%1 is not a file").arg(source));
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
        }
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
        }
    }
    if (!out.commit())
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    return true;
}

} // namespace MediaCache
