#pragma once

#include <QString>
#include <QVariantMap>

class Attachment;

// The elements that stand for an attachment in the rich editor's page, built
// here and put in by the page script. Each carries the attachment's key as
// its id, the only tie between page and attachment: the serializer writes the
// key back in its place. No handler is written into the page (our script's
// listeners do that work), and nothing of it is published: the post keeps
// the key, and publishing writes the attachment's own markup.
//
//   a picture  an img of its converted copy (or its thumbnail when it makes
//              one), sized as it will be published, in its box style;
//   a movie    an img of its thumbnail, or of a drawn placeholder naming the
//              file: the engine shows no player for the movie's markup;
//   any other  a link to the file, its name as the words.
namespace RichAttachmentMarkup {

// The element's markup for insertion. With `preview` (the bytes of the
// picture it shows) the element shows them at once, and its file once the
// page has fetched it.
QString element(const Attachment& attachment, const QByteArray& preview = {});
// What an element already in the page takes when its attachment changes:
// "src", "width", "height", "name", "style" (empty: removed). Empty for a
// link, which nothing changes.
QVariantMap attributes(const Attachment& attachment);
// The box style of a picture or movie: float, margins, paddings, border.
QString imageStyle(const Attachment& attachment);
// A data address of the placeholder drawn for a movie without a picture.
QString placeholderPicture(const QString& fileName, int width, int height);

} // namespace RichAttachmentMarkup
