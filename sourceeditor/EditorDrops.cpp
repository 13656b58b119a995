// What a drop or a paste onto a draft's editors holds, read as both editors read it.
#include "EditorDrops.h"

#include "AttributeEscaping.h"
#include "PropertyList.h"
#include "StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

namespace EditorDrops {

namespace {

const QString BlogpostScheme = QStringLiteral("x-blogpost:");
const QString MozUrlType = QStringLiteral("text/x-moz-url");

// text/x-moz-url: address and title on alternating lines, in UTF-16.
std::optional<Address> mozUrl(const QMimeData* data)
{
    if (!data->hasFormat(MozUrlType))
        return std::nullopt;
    const QByteArray bytes = data->data(MozUrlType);
    const bool utf16 = bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.at(1) == '\0';
    const QString text =
        utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                   bytes.size() / 2)
              : QString::fromUtf8(bytes);
    const QStringList lines = text.split(u'\n');
    const QString written = lines.value(0).trimmed();
    const QUrl url(written);
    if (written.isEmpty() || url.isLocalFile())
        return std::nullopt;
    return Address{written, url, lines.value(1).trimmed()};
}

} // namespace

bool isStoredPostAddress(const QString& address)
{
    // A scheme in any case: an address handed on by a desktop may be in capitals.
    return address.startsWith(BlogpostScheme, Qt::CaseInsensitive);
}

std::optional<StoredPost> storedPost(const QString& address)
{
    if (!isStoredPostAddress(address))
        return std::nullopt;
    QString rest = address.mid(BlogpostScheme.size());
    if (rest.startsWith(QLatin1String("//")))
        rest.remove(0, 2);
    const QStringList parts = rest.split(u'@');
    if (parts.size() != 2)
        return std::nullopt;
    return StoredPost{parts.at(0), parts.at(1)};
}

bool isEntryFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("plumet"), Qt::CaseInsensitive) == 0;
}

std::optional<StoredPost> storedPostOfFile(const QString& path)
{
    if (!isEntryFile(path))
        return std::nullopt;
    const QFileInfo file(path);
    // The entry store keeps account / blog / entry.
    const QString account = QFileInfo(file.absoluteDir().absolutePath()).dir().dirName();
    return StoredPost{file.completeBaseName(), account};
}

QString storedPostLink(const StoredPost& post, const QString& text)
{
    return QStringLiteral("<a href=\"x-blogpost://") +
           rv::escapedAttribute(post.entry, rv::Ampersands::Kept) + u'@' +
           rv::escapedAttribute(post.account, rv::Ampersands::Kept) + QStringLiteral("\">") +
           rv::encodeXML(text) + QStringLiteral("</a>");
}

QString titledLink(const QString& href, const QString& title)
{
    // Ampersands stay as the drag wrote them: an address arrives encoded.
    return QStringLiteral("<a href=\"") + rv::escapedAttribute(href, rv::Ampersands::Kept) +
           QStringLiteral("\" title=\"") + rv::escapedAttribute(title, rv::Ampersands::Kept) +
           QStringLiteral("\">") + rv::encodeXML(title) + QStringLiteral("</a>");
}

QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QStringList attachmentKeys(const QMimeData* data)
{
    const QString type = QString::fromLatin1(AttachmentItemType);
    if (!data || !data->hasFormat(type))
        return {};
    const QVariant tree = PropertyList::read(data->data(type));
    QStringList keys;
    for (const QVariant& key : tree.toList()) {
        if (key.typeId() == QMetaType::QString && !key.toString().isEmpty())
            keys.append(key.toString());
    }
    return keys;
}

std::optional<Address> address(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    if (auto titled = mozUrl(data))
        return titled;
    if (!data->hasUrls())
        return std::nullopt;
    // The addresses as the drag wrote them: a stored post's "a@b@c" is no
    // URL, and its "@" signs must all be counted.
    for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        const QString written = QString::fromUtf8(line).trimmed();
        if (written.isEmpty() || written.startsWith(u'#'))
            continue;
        const QUrl url(written);
        if (url.isLocalFile())
            continue;
        return Address{written, url, QString()};
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() || url.isEmpty() || !url.isValid())
            continue;
        return Address{url.toString(QUrl::FullyEncoded), url, QString()};
    }
    return std::nullopt;
}

bool hasPicture(const QMimeData* data)
{
    return data && data->hasImage();
}

QImage picture(const QMimeData* data)
{
    if (!hasPicture(data))
        return {};
    return qvariant_cast<QImage>(data->imageData());
}

bool offersMedia(const QMimeData* data)
{
    if (!data)
        return false;
    return !localFiles(data).isEmpty() ||
           data->hasFormat(QString::fromLatin1(AttachmentItemType)) || hasPicture(data) ||
           address(data).has_value();
}

bool isPictureAddress(const QUrl& url)
{
    const QString path = url.path();
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return false;
    static const QStringList extensions{"jpg", "jpeg", "JPG", "JPEG", "gif", "GIF", "png", "PNG"};
    return extensions.contains(path.mid(dot + 1));
}

QString fetchedPictureName(const QUrl& url)
{
    QString name = url.path();
    name.replace(u'/', u'_');
    name.replace(u' ', u'-');
    return name;
}

QList<AttachmentImportItem> itemsForPaths(const QStringList& paths, const QStringList& captions)
{
    QList<AttachmentImportItem> items;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        if (const auto post = storedPostOfFile(path))
            items.append(
                AttachmentImportItem::text(storedPostLink(*post, QFileInfo(path).fileName())));
        else
            items.append(AttachmentImportItem::file(path, captions.value(i)));
    }
    return items;
}

} // namespace EditorDrops
