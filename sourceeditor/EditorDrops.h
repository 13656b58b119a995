// What a drop or a paste onto a draft's editors holds, read as both editors read it.
#pragma once

#include "AttachmentImport.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QMimeData;

// The pieces of a drop or paste that the draft's two editors act on, and the
// markup of the links they write for them. Values that go into an attribute
// escape '"' and '<' (an address keeps its "&": addresses from the clipboard
// arrive encoded); words that come from a drag or a file name are XML-encoded,
// so a title cannot become markup. Pure over the MIME data: no widget.
namespace EditorDrops {

// The rows the attachments window drags: a property list of attachment keys.
inline constexpr auto AttachmentItemType = "application/x-plumet-att-item";

// A stored post: the MD5 of the entry's identifier, and its account's identifier.
struct StoredPost {
    QString entry;
    QString account;
};

// Whether `address` is a link to a stored post: "x-blogpost:", in any case.
bool isStoredPostAddress(const QString& address);
// "x-blogpost:" (in any case) then an optional "//", then exactly two parts
// around one "@".
std::optional<StoredPost> storedPost(const QString& address);
// An entry file ("plumet" as its extension, in any case): its name without the
// extension and the name of the folder two levels above it (its account's).
std::optional<StoredPost> storedPostOfFile(const QString& path);
bool isEntryFile(const QString& path);
// <a href="x-blogpost://entry@account">text</a>
QString storedPostLink(const StoredPost& post, const QString& text);
// <a href="href" title="title">title</a>
QString titledLink(const QString& href, const QString& title);

// The local files of the drop, in order.
QStringList localFiles(const QMimeData* data);
// The attachment keys of the attachments window's rows.
QStringList attachmentKeys(const QMimeData* data);
// The first address of the drop that is no local file: as the drag wrote it
// (a stored post's "a@b@c" is no URL, and every "@" counts), as a URL, and
// with the title a browser gives it ("text/x-moz-url"), else none.
struct Address {
    QString written;
    QUrl url;
    QString title;
};
std::optional<Address> address(const QMimeData* data);
// Image data without a file (a screenshot, a picture dragged from a page).
bool hasPicture(const QMimeData* data);
QImage picture(const QMimeData* data);
// Whether the drop holds anything the editors take themselves: files, the
// attachments window's rows, a stored post, a picture, an address.
bool offersMedia(const QMimeData* data);

// A picture address: its extension exactly one of jpg, jpeg, JPG, JPEG, gif,
// GIF, png, PNG (".Jpg" is no picture).
bool isPictureAddress(const QUrl& url);
// The name a fetched picture is kept and sent under: its path with every "/"
// made "_" and every " " made "-".
QString fetchedPictureName(const QUrl& url);

// The import of a list of paths or attachment keys: entry files become links
// to their stored posts, the rest files to attach (captions by index, when given).
QList<AttachmentImportItem> itemsForPaths(const QStringList& paths,
                                          const QStringList& captions = {});

} // namespace EditorDrops
