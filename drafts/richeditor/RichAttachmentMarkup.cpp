#include "RichAttachmentMarkup.h"

#include "Attachment.h"
#include "ImageAttachment.h"
#include "MediaAttachment.h"
#include "MovieAttachment.h"
#include "StringExtensions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace RichAttachmentMarkup {

namespace {

using namespace Qt::StringLiterals;

// A double-quoted attribute: what an attachment's names and addresses hold
// cannot end it.
QString attribute(const QString& name, const QString& value)
{
    return u' ' + name + u"=\""_s + rv::encodeXML(value) + u'"';
}

QString localAddress(const QString& path)
{
    return path.isEmpty() || !QFileInfo::exists(path) ? QString() : MediaAttachment::fileURL(path);
}

} // namespace

QString imageStyle(const Attachment& attachment)
{
    const auto* media = dynamic_cast<const MediaAttachment*>(&attachment);
    return media ? media->styleMarkup().trimmed() : QString();
}

QString placeholderPicture(const QString& fileName, int width, int height)
{
    const int w = std::clamp(width > 0 ? width : 320, 32, 2049);
    const int h = std::clamp(height > 0 ? height : 240, 24, 2049);
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 40, 46));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 160), 2));
    painter.drawRect(QRectF(1, 1, w - 2, h - 2));
    // A play mark, and the file's name under it.
    const double mark = std::min(w, h) / 4.0;
    const QPointF centre(w / 2.0, h / 2.0 - mark / 3);
    painter.setBrush(QColor(200, 200, 210));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(
        QPolygonF({centre + QPointF(-mark / 2, -mark / 2), centre + QPointF(-mark / 2, mark / 2),
                   centre + QPointF(mark / 2, 0)}));
    painter.setPen(QColor(230, 230, 235));
    QFont font = painter.font();
    font.setPixelSize(std::clamp(h / 12, 9, 18));
    painter.setFont(font);
    const QRectF words(6, centre.y() + mark / 2 + 4, w - 12, h - centre.y() - mark / 2 - 8);
    painter.drawText(words, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere,
                     QFontMetrics(font).elidedText(fileName, Qt::ElideMiddle, (w - 12) * 2));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

QVariantMap attributes(const Attachment& attachment)
{
    QVariantMap values;
    if (const auto* image = dynamic_cast<const ImageAttachment*>(&attachment)) {
        QString source;
        int width = 0, height = 0;
        if (image->thumbCreate()) {
            source = localAddress(image->thumbCachedPath());
            width = image->thumbWidth();
            height = image->thumbHeight();
        }
        if (source.isEmpty()) {
            source = localAddress(image->cachedPath());
            width = image->useScaling() ? image->scaledWidth() : int(image->width());
            height = image->useScaling() ? image->scaledHeight() : int(image->height());
        }
        // Without a file here, the picture on the server.
        if (source.isEmpty())
            source = image->uploadPath();
        values.insert(u"src"_s, source);
        values.insert(u"width"_s, QString::number(width));
        values.insert(u"height"_s, QString::number(height));
        values.insert(u"name"_s, image->fileName());
        values.insert(u"style"_s, imageStyle(attachment));
        return values;
    }
    if (const auto* movie = dynamic_cast<const MovieAttachment*>(&attachment)) {
        const bool thumb =
            movie->movieLinkOption().value_or(0) == MovieAttachment::ThumbnailImage ||
            movie->thumbCreate();
        const int width = thumb ? movie->thumbWidth() : int(movie->width());
        const int height = thumb ? movie->thumbHeight() : int(movie->height());
        QString source = localAddress(movie->filePath()).isEmpty()
                             ? QString()
                             : localAddress(movie->thumbCachedPath());
        if (source.isEmpty() && !movie->thumbPath().isEmpty())
            source = MediaAttachment::attributeAddress(movie->thumbPath());
        if (source.isEmpty())
            source = placeholderPicture(movie->fileName(), width, height);
        values.insert(u"src"_s, source);
        values.insert(u"width"_s, QString::number(width > 0 ? width : 320));
        values.insert(u"height"_s, QString::number(height > 0 ? height : 240));
        values.insert(u"name"_s, movie->fileName());
        values.insert(u"style"_s, imageStyle(attachment));
        return values;
    }
    return values;
}

QString element(const Attachment& attachment, const QByteArray& preview)
{
    QVariantMap values = attributes(attachment);
    if (values.isEmpty()) {
        return u"<a"_s + attribute(u"href"_s, MediaAttachment::fileURL(attachment.filePath())) +
               attribute(u"id"_s, attachment.uniqueID()) + u'>' +
               rv::encodeXML(attachment.fileName()) + u"</a>"_s;
    }
    QString markup = u"<img"_s;
    const auto* image = dynamic_cast<const ImageAttachment*>(&attachment);
    if (image && !preview.isEmpty() &&
        values.value(u"src"_s).toString() == localAddress(image->storedCachedPath())) {
        markup += attribute(u"data-plumet-src"_s, values.value(u"src"_s).toString());
        values.insert(u"src"_s,
                      u"data:"_s + ImageAttachment::internetTypeForFile(image->storedCachedPath()) +
                          u";base64,"_s + QString::fromLatin1(preview.toBase64()));
    }
    for (const char* name : {"src", "width", "height", "name"})
        markup +=
            attribute(QString::fromLatin1(name), values.value(QLatin1String(name)).toString());
    markup += attribute(u"id"_s, attachment.uniqueID());
    if (!attachment.alt().isEmpty())
        markup += attribute(u"alt"_s, attachment.alt());
    const QString style = values.value(u"style"_s).toString();
    if (!style.isEmpty())
        markup += attribute(u"style"_s, style);
    return markup + u">"_s;
}

} // namespace RichAttachmentMarkup
