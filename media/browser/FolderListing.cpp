#include "FolderListing.h"

#include <QCollator>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace FolderListing {

namespace {

// Whether the folder holds a visible folder: read up to the first one.
bool holdsFolders(const QString& path)
{
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().startsWith(u'.'))
            return true;
    }
    return false;
}

} // namespace

Folder describe(const QString& path)
{
    const QFileInfo info(path);
    Folder folder;
    folder.name = info.fileName();
    folder.path = path;
    folder.canonical = info.canonicalFilePath();
    folder.link = info.isSymLink();
    // Listing a folder needs both: its names, and passing through it.
    folder.readable = info.isDir() && info.isReadable() && info.isExecutable();
    folder.hasSubfolders = folder.readable && holdsFolders(path);
    return folder;
}

QList<Folder> subfolders(const QString& path)
{
    QList<Folder> folders;
    // Folders and links that lead to one; a link that loops or leads
    // nowhere is no folder and stays out.
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString found = it.next();
        if (it.fileName().startsWith(u'.'))
            continue;
        folders.append(describe(found));
    }
    // The user's order of letters; the C locale has none, and no numbers by value.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator natural(locale);
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(folders.begin(), folders.end(), [&natural](const Folder& a, const Folder& b) {
        return natural.compare(a.name, b.name) < 0;
    });
    return folders;
}

} // namespace FolderListing
