#pragma once

#include <QNetworkAccessManager>

class QNetworkReply;
class QNetworkRequest;

// Keeps a login with its origin on a manager that follows redirects itself
// (the one plug-ins send through): each redirect of a watched reply is weighed
// by RedirectPolicy, and one that would carry the body or a credential header
// to another origin, or leave https for http, ends the reply instead.
namespace RedirectGuard {

// To be called from the manager's createRequest with what it was given; the
// returned request asks Qt to let the guard decide each redirect.
QNetworkRequest guardedRequest(const QNetworkRequest& request);
void watch(QNetworkReply* reply, const QNetworkRequest& request,
           QNetworkAccessManager::Operation operation, bool withBody);

} // namespace RedirectGuard
