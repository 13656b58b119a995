#pragma once

#include <QList>
#include <QString>

// One folder's folders as the media browser's folder list shows them: read
// off the window's thread, hidden ones left out, links to folders kept (with
// the folder they lead to, so that a loop can be told), each with whether it
// can be read and whether it holds folders of its own (so the list can show
// an arrow before it is opened).
namespace FolderListing {

struct Folder {
    QString name;
    QString path;      // as reached from the folder listed
    QString canonical; // the folder it is, links resolved
    bool link = false; // reached through a symbolic link
    bool readable = true;
    bool hasSubfolders = false;
};

// The folder at `path` itself.
Folder describe(const QString& path);
// The visible folders in `path`, in natural order ("2" before "10"); empty
// when it holds none or cannot be read.
QList<Folder> subfolders(const QString& path);

} // namespace FolderListing
