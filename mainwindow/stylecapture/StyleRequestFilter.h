#pragma once

#include <QWebEngineUrlRequestInterceptor>

// What a blog's page may load while its styles are read: the page itself and
// its redirects, its style sheets and its fonts, all over http or https.
// Scripts, pictures, frames, media, beacons and everything else stay out, so
// no tracker learns of the visit and nothing is fetched that the styles do
// not need.
class StyleRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Whether a request of that kind for that address may go out.
    static bool passes(QWebEngineUrlRequestInfo::ResourceType type, const QUrl& url);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
