#include "StyleRequestFilter.h"

#include "StyleCaptureLog.h"

bool StyleRequestFilter::passes(QWebEngineUrlRequestInfo::ResourceType type, const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return true;
    default:
        return false;
    }
}

void StyleRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (passes(info.resourceType(), info.requestUrl()))
        return;
    qCDebug(lcStyleCapture) << "kept the blog's page from loading" << info.resourceType()
                            << info.requestUrl().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    info.block(true);
}
