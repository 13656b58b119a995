#pragma once

#include <QWebEngineUrlRequestInterceptor>

// A page's own filter that lets nothing come from outside: every request of
// the page's content for an address that is not ours (our scheme, data: or
// blob:) is stopped, pictures, frames and style sheets too. The main frame's
// own loads pass, since the page already refuses to navigate away from our
// document and asks before it saves a link's target.
class LocalRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    static bool isLocal(const QUrl& url);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
