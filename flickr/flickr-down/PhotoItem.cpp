#include "PhotoItem.h"

#include "FlickrService.h"

#include <QRegularExpression>

namespace {

bool matches(const QString& value, const QRegularExpression& form)
{
    return form.match(value).hasMatch();
}

} // namespace

std::optional<PhotoItem> PhotoItem::fromListEntry(const QVariantMap& entry,
                                                  const QString& signedInOwner, QString* why)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,20}\\z"));
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-fA-F]{1,40}\\z"));
    static const QRegularExpression owner(QStringLiteral("\\A[0-9]{1,20}@N[0-9]{2}\\z"));
    PhotoItem item;
    item.m_photoid = entry.value(QStringLiteral("id")).toString();
    item.m_nsid = entry.value(QStringLiteral("owner")).toString();
    if (item.m_nsid.isEmpty())
        item.m_nsid = signedInOwner;
    item.m_secret = entry.value(QStringLiteral("secret")).toString();
    item.m_server = entry.value(QStringLiteral("server")).toString();
    item.m_title = entry.value(QStringLiteral("title")).toString();
    const auto refuse = [&](const char* field, const QString& value) {
        if (why)
            *why = QStringLiteral("its %1 \"%2\" is not of its form")
                       .arg(QLatin1String(field), value.left(80));
        return std::nullopt;
    };
    if (!matches(item.m_photoid, digits))
        return refuse("id", item.m_photoid);
    if (!matches(item.m_nsid, owner))
        return refuse("owner", item.m_nsid);
    if (!matches(item.m_secret, hex))
        return refuse("secret", item.m_secret);
    if (!matches(item.m_server, digits))
        return refuse("server", item.m_server);
    return item;
}

void PhotoItem::setImage(const QImage& image, const QSize& sourceSize)
{
    m_image = image;
    m_sourceSize = sourceSize;
}

QUrl PhotoItem::constructImageURL(int size, const FlickrService& service) const
{
    const QString suffix = size == Thumbnail ? QStringLiteral("_t")
                           : size == Small   ? QStringLiteral("_m")
                                             : QString();
    return service.imageAddress(m_server, m_photoid, m_secret, suffix);
}

QUrl PhotoItem::photoPage(const FlickrService& service) const
{
    QUrl page = service.photoPage(m_nsid, m_photoid);
    page.setPath(page.path() + QLatin1Char('/'));
    return page;
}
