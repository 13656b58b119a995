#include "RedirectGuard.h"

#include "NetLog.h"
#include "RedirectPolicy.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <memory>

namespace RedirectGuard {

namespace {

QByteArray methodOf(const QNetworkRequest& request, QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

} // namespace

QNetworkRequest guardedRequest(const QNetworkRequest& request)
{
    QNetworkRequest guarded(request);
    // A request that asked to follow nothing keeps its own choice.
    const QVariant asked = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (!asked.isValid() || asked.toInt() != QNetworkRequest::ManualRedirectPolicy)
        guarded.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
    return guarded;
}

void watch(QNetworkReply* reply, const QNetworkRequest& request,
           QNetworkAccessManager::Operation operation, bool withBody)
{
    if (!reply)
        return;
    const QList<QByteArray> headers = request.rawHeaderList();
    const bool credentials =
        std::any_of(headers.begin(), headers.end(), [](const QByteArray& name) {
            return RedirectPolicy::isCredentialHeader(name);
        });
    // The method and body of the hop being followed: 301 and 302 make a POST a GET.
    auto method = std::make_shared<QByteArray>(methodOf(request, operation));
    auto body = std::make_shared<bool>(withBody);
    auto from = std::make_shared<QUrl>(request.url());
    QObject::connect(
        reply, &QNetworkReply::redirected, reply,
        [reply, method, body, from, credentials](const QUrl& target) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const RedirectDecision decision =
                RedirectPolicy::decide(status, *method, *from, target.toEncoded(), *body);
            const bool leavesOrigin = !RedirectPolicy::sameOrigin(*from, decision.target);
            if (decision.outcome != RedirectDecision::Outcome::Follow ||
                (credentials && leavesOrigin)) {
                qCInfo(lcNet).noquote()
                    << QStringLiteral("A redirect to %1 was not followed: it would "
                                      "have taken the request's login or body "
                                      "there, or left https.")
                           .arg(decision.target.toDisplayString(QUrl::RemoveUserInfo |
                                                                QUrl::RemoveQuery));
                reply->abort();
                return;
            }
            *method = decision.method;
            *body = decision.keepBody;
            *from = decision.target;
            emit reply->redirectAllowed();
        });
}

} // namespace RedirectGuard
