#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

// The fake Flickr service of fake-flickr.py, started for a test: HTTPS on
// loopback with a certificate made for the run, every OAuth signature checked
// by oauthlib, every method answering in the shape the service documents for
// it. Its consumer is "testkey"/"testsecret"; the access token
// "72157-access"/"access-secret" is already granted.
class FakeFlickr {
public:
    FakeFlickr();
    ~FakeFlickr();

    // Makes the certificate and starts the service; false with *error why.
    bool start(QString* error);
    QUrl url(const QString& path) const;
    // The service's preference ("rv_flickr_service") as the bundles read it:
    // the named addresses (rest, upload, request_token, authorize,
    // access_token, photos, images) on this service, and its consumer.
    QVariantMap serviceSetting(const QStringList& addresses) const;
    // The login this service has granted, as the bundles keep it
    // ("flickr_auth_key"); its secret, "access-secret", is the keyring's.
    static QVariantMap grantedLogin();
    const QSslCertificate& certificate() const { return m_certificate; }
    // Trusts the certificate for every TLS connection of this process.
    void trustForProcess() const;

    // Answers for a REST method (or "upload"), in turn; the last one repeats;
    // a method nobody scripted answers a small example of its documented
    // shape. Pictures under /static/ take the answers of "image:<file
    // name>", else of "image". A successful answer must be in its method's
    // documented shape, or script() fails, unless it is marked undocumented.
    struct Answer {
        QByteArray body;
        int status = 200;
        QByteArray type = "text/xml; charset=utf-8";
        double delaySeconds = 0;
        // `body` holds only the items of a list, which the service wraps in
        // the list element its method documents, with this paging.
        bool listItems = false;
        int page = 1;
        int pages = 1;
        // An answer the service would not give, to see it refused.
        bool undocumented = false;
    };
    // A picture's answer.
    static Answer picture(const QByteArray& bytes, double delaySeconds = 0,
                          const QByteArray& type = "image/jpeg")
    {
        return {bytes, 200, type, delaySeconds};
    }
    // A page of a list (photos, sets, groups, contacts) given as its items.
    static Answer list(const QByteArray& items, int page = 1, int pages = 1,
                       double delaySeconds = 0)
    {
        Answer answer{items, 200, "text/xml; charset=utf-8", delaySeconds};
        answer.listItems = true;
        answer.page = page;
        answer.pages = pages;
        return answer;
    }
    // An answer not in its method's documented shape.
    static Answer undocumentedAnswer(const QByteArray& body)
    {
        Answer answer{body};
        answer.undocumented = true;
        return answer;
    }
    bool script(const QString& method, const QList<Answer>& answers);
    // Forgets every answer scripted so far.
    bool resetScript() { return script(QStringLiteral("__reset"), {}); }

    // The requests the service logged so far, oldest first.
    QJsonArray log() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QSslCertificate m_certificate;
};
