#include "ImageMarkup.h"

#include "ImageAttachment.h"
#include "StringExtensions.h"
#include "Template.h"

#include <QSize>

namespace {

QSize shownSize(const ImageAttachment& image)
{
    return image.useScaling() ? QSize(image.scaledWidth(), image.scaledHeight())
                              : QSize(int(image.width()), int(image.height()));
}

// A class wins over a style, as the attachment's settings show it.
QString classOrStyle(const ImageAttachment& image)
{
    if (!image.className().isEmpty())
        return QStringLiteral(" class=\"%1\"").arg(image.className());
    const QString style = image.usableStyle();
    return style.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(style);
}

} // namespace

QString ImageMarkup::linkOpening(const ImageAttachment& image, const Template& linkTemplate,
                                 const QString& mainAddress)
{
    QString attributes = linkTemplate.html();
    const bool scaled = image.useScaling();
    attributes.replace(QLatin1String("$url$"), mainAddress);
    attributes.replace(QLatin1String("$width$"),
                       QString::number(scaled ? image.scaledWidth() : qint64(image.width())));
    attributes.replace(QLatin1String("$height$"),
                       QString::number(scaled ? image.scaledHeight() : qint64(image.height())));
    const QString title = !image.alt().isEmpty()        ? rv::encodeXML(image.alt())
                          : !image.fileName().isEmpty() ? rv::encodeXML(image.fileName())
                                                        : QString();
    attributes.replace(QLatin1String("$title$"), title);
    return QStringLiteral("<a href=%1>").arg(attributes);
}

QString ImageMarkup::forEditor(const ImageAttachment& image, const QString& mainAddress,
                               const QString& thumbAddress)
{
    const bool withThumb = !thumbAddress.isEmpty();
    const QSize picture = withThumb ? image.thumbnailSize() : shownSize(image);
    // Addresses are joined, never put through arg(): their "%3E" would take
    // the place of a later argument.
    QString markup =
        QLatin1String("<img src=\"") + (withThumb ? thumbAddress : mainAddress) +
        QStringLiteral("\" width=\"%1\" height=\"%2\"").arg(picture.width()).arg(picture.height());
    markup += QStringLiteral(" id=\"%1\"").arg(image.uniqueID());
    if (!image.alt().isEmpty())
        markup += QStringLiteral(" alt=\"%1\"").arg(rv::encodeXML(image.alt()));
    markup += classOrStyle(image);
    markup += QLatin1String(" />");
    return markup;
}

QString ImageMarkup::published(const ImageAttachment& image, const QString& mainAddress,
                               const QString& thumbAddress, const Template* linkTemplate)
{
    const bool withThumb = !thumbAddress.isEmpty();
    const QSize picture = withThumb ? image.thumbnailSize() : shownSize(image);
    QString markup;
    if (withThumb) {
        if (linkTemplate && !linkTemplate->html().isEmpty())
            markup += linkOpening(image, *linkTemplate, mainAddress);
        else
            markup += QStringLiteral("<a href=\"%1\">").arg(mainAddress);
    }
    markup += QStringLiteral("<img src=\"%1\"").arg(withThumb ? thumbAddress : mainAddress);
    // Read as a flag: size attributes unless the template says no.
    const bool writeSize =
        !linkTemplate || !linkTemplate->fontSize() || *linkTemplate->fontSize() != 0;
    if (writeSize)
        markup += QStringLiteral(" width=\"%1\" height=\"%2\"")
                      .arg(picture.width())
                      .arg(picture.height());
    const QString altText = rv::encodeXML(!image.alt().isEmpty() ? image.alt() : image.fileName());
    markup += QStringLiteral(" alt=\"%1\"").arg(altText);
    if (linkTemplate && linkTemplate->location().value_or(0) != 0) {
        const QString title = !image.alt().isEmpty() ? image.alt() : image.fileName();
        if (!title.isEmpty())
            markup += QStringLiteral(" title=\"%1\"").arg(rv::encodeXML(title));
    }
    if (linkTemplate && !linkTemplate->keywords().isEmpty())
        markup += QStringLiteral(" rel=\"%1\"").arg(linkTemplate->keywords());
    markup += classOrStyle(image);
    markup += QLatin1String(" />");
    if (withThumb)
        markup += QLatin1String("</a>");
    return markup;
}
