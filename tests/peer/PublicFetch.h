#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace plumet::test {

// A file the blog serves, with its status and type.
struct Fetched {
    int status = 0;
    QByteArray type;
    QByteArray body;
};

// The file at `address` as any browser fetches it: no login, no road of ours.
inline Fetched fetch(const QString& address)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(address)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    reply->rawHeader("Content-Type"), reply->readAll()};
    delete reply;
    return fetched;
}

} // namespace plumet::test
