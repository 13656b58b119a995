#include "DroppedPicture.h"

#include "AtomicFile.h"
#include "MediaCache.h"
#include "ModelLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace DroppedPicture {

namespace {

const QString droppedFolderName = QStringLiteral("dropped");

QString tr(const char* text)
{
    return QCoreApplication::translate("DroppedPicture", text);
}

bool isPlainFolder(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The real "dropped" folder, made owner-only when missing; empty when the
// cache cannot be had or the name is taken by something that is no folder.
QString droppedRoot()
{
    const QString cache = MediaCache::realFolder();
    if (cache.isEmpty())
        return {};
    const QString root = cache + QLatin1Char('/') + droppedFolderName;
    if (!QFileInfo::exists(root) && ::mkdir(QFile::encodeName(root).constData(), 0700) != 0 &&
        !isPlainFolder(root))
        return {};
    return isPlainFolder(root) ? root : QString();
}

// A last path component a file system takes: no slash, no NUL, not "." or "..".
QString safeName(const QString& fileName)
{
    QString name = QFileInfo(fileName).fileName();
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = timeStampedName();
    return name;
}

} // namespace

QString timeStampedName(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    return QString::asprintf("%04d%02d%02d%02d%02d.jpg", local.date().year(), local.date().month(),
                             local.date().day(), local.time().hour(), local.time().minute());
}

QString write(const QByteArray& data, const QString& fileName, QString* error)
{
    const QString root = droppedRoot();
    if (root.isEmpty()) {
        if (error)
            *error = tr("The media cache folder cannot be used.");
        return {};
    }
    // mkdir fails on a name that exists, so a folder planted under a guessed
    // name is never written into.
    QString folder;
    for (int attempt = 0; attempt < 4 && folder.isEmpty(); ++attempt) {
        const QString candidate = root + QLatin1Char('/') + MediaCache::newFileName();
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0)
            folder = candidate;
    }
    if (folder.isEmpty()) {
        if (error)
            *error = tr("A folder for the picture cannot be made in the media cache.");
        return {};
    }
    const QString path = folder + QLatin1Char('/') + safeName(fileName);
    QString why;
    if (!AtomicFile::write(path, data, &why)) {
        QDir(folder).removeRecursively();
        if (error)
            *error = why;
        return {};
    }
    return path;
}

bool isDroppedFile(const QString& path)
{
    if (path.isEmpty() || QDir::cleanPath(path) != path || QDir::isRelativePath(path))
        return false;
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QString root = QFileInfo(folder).absolutePath();
    const QString realRoot = droppedRoot();
    if (realRoot.isEmpty() || QFileInfo(root).canonicalFilePath() != realRoot ||
        !isPlainFolder(folder))
        return false;
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool remove(const QString& path)
{
    if (!isDroppedFile(path))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFile::remove(path) || !QDir().rmdir(folder)) {
        qCWarning(lcModel) << "Could not remove the dropped picture" << path;
        return false;
    }
    return true;
}

} // namespace DroppedPicture
