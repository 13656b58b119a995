#include "LocalRequestFilter.h"

#include "WebContent.h"
#include "WebContentLog.h"

bool LocalRequestFilter::isLocal(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == WebContent::schemeName() || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

void LocalRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        isLocal(info.requestUrl()))
        return;
    qCDebug(lcWebContent) << "kept a page from loading"
                          << info.requestUrl().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    info.block(true);
}
