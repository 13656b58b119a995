#include "FlickrSignedCall.h"

#include "FUFlickrToken.h"
#include "PLUMETHostServices.h"

namespace FlickrSignedCall {

namespace {

FUFlickrREST* call(FUFlickrToken& token, PLUMETHostServices* services, const QByteArray& verb,
                   const QString& method, const FlickrSigner::Parameters& parameters,
                   FUFlickrREST::Form form, int timeoutSeconds, FUFlickrREST::Callbacks callbacks,
                   QObject* parent)
{
    const FlickrSigner::Keys keys = token.keys();
    const QUrl endpoint = token.service().rest;
    FlickrSigner::Parameters rest{{QStringLiteral("api_key"), keys.consumerKey}};
    rest += parameters;
    FlickrSigner::Parameters query{{QStringLiteral("method"), method}};
    FlickrSigner::Parameters body;
    if (verb == "GET")
        query += rest;
    else
        body = rest;
    const FlickrSigner::SignedRequest request =
        FlickrSigner::sign(verb, endpoint, query, body, keys, FlickrSigner::freshValues());
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(request.query), QUrl::StrictMode);
    return FUFlickrREST::start(services ? services->networkAccess() : nullptr, form, url,
                               request.authorization, timeoutSeconds, request.body, nullptr,
                               std::move(callbacks), parent);
}

} // namespace

FUFlickrREST* get(FUFlickrToken& token, PLUMETHostServices* services, const QString& method,
                  const FlickrSigner::Parameters& parameters, FUFlickrREST::Form form,
                  int timeoutSeconds, FUFlickrREST::Callbacks callbacks, QObject* parent)
{
    return call(token, services, "GET", method, parameters, form, timeoutSeconds,
                std::move(callbacks), parent);
}

FUFlickrREST* post(FUFlickrToken& token, PLUMETHostServices* services, const QString& method,
                   const FlickrSigner::Parameters& parameters, int timeoutSeconds,
                   FUFlickrREST::Callbacks callbacks, QObject* parent)
{
    return call(token, services, "POST", method, parameters, FUFlickrREST::Form::FormPost,
                timeoutSeconds, std::move(callbacks), parent);
}

} // namespace FlickrSignedCall
