#pragma once

#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

// What the tests of the Flickr bundles stand in with for the host and the
// user: the preferences, the host's services with one of them changed, the
// user's browser on the fake service's pages, and pictures and answers for
// the fake service to hand out.
namespace plumet::test {

// The preferences a bundle is handed, in a map the test reads and sets.
class MapPreferences : public PLUMETPreferences {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
    }
    QVariantMap values;
};

// The host's services handed on to `host`, for a stand-in to change one of them.
class ForwardedServices : public PLUMETHostServices {
public:
    explicit ForwardedServices(PLUMETHostServices& host) : m_host(host) {}

    void secret(const QString& service, const QString& account, QObject* context,
                SecretDone done) override
    {
        m_host.secret(service, account, context, std::move(done));
    }
    void setSecret(const QString& secret, const QString& service, const QString& account,
                   QObject* context, SecretDone done) override
    {
        m_host.setSecret(secret, service, account, context, std::move(done));
    }
    void removeSecret(const QString& service, const QString& account, QObject* context,
                      SecretDone done) override
    {
        m_host.removeSecret(service, account, context, std::move(done));
    }
    void addToConsole(const QString& text) override { m_host.addToConsole(text); }
    QNetworkAccessManager* networkAccess() override { return m_host.networkAccess(); }
    bool isReachable(const QUrl& url) const override { return m_host.isReachable(url); }
    void showSettings(const QString& key) override { m_host.showSettings(key); }

private:
    PLUMETHostServices& m_host;
};

// The host's services, with the settings pages asked for written down.
class RecordingServices : public ForwardedServices {
public:
    using ForwardedServices::ForwardedServices;
    void showSettings(const QString& key) override { settingsShown << key; }

    QStringList settingsShown;
};

// The host's services with a keyring that refuses to store anything.
class RefusingKeyring : public ForwardedServices {
public:
    using ForwardedServices::ForwardedServices;
    void setSecret(const QString&, const QString&, const QString&, QObject* context,
                   SecretDone done) override
    {
        QTimer::singleShot(0, context, [done] {
            if (done)
                done(false, {}, QStringLiteral("the keyring is locked"));
        });
    }
};

// The host's services with a switch for the network; the console and the
// settings window stay out of it.
class SwitchableServices : public ForwardedServices {
public:
    using ForwardedServices::ForwardedServices;
    void addToConsole(const QString&) override {}
    bool isReachable(const QUrl&) const override { return online; }
    void showSettings(const QString&) override {}

    bool online = true;
};

// What the user's browser does with the fake service's pages: it follows no
// redirect, so the test sees where a page sends the user next.
class PageBrowser {
public:
    PageBrowser() { m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    // The page's body (empty when it does not come in time), and where it
    // sends the user next.
    QByteArray fetch(const QUrl& url, QUrl* redirect = nullptr)
    {
        QNetworkReply* reply = m_network.get(QNetworkRequest(url));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
            return {};
        if (redirect)
            *redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

private:
    QNetworkAccessManager m_network;
};

// A picture of one colour as a JPEG, for the fake service to hand out.
inline QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3b, 0x7d, 0xa8));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return buffer.data();
}

// The sizes the service lists for an uploaded photo (flickr.photos.getSizes).
inline const QByteArray sizesAnswer =
    "<rsp stat=\"ok\"><sizes>"
    "<size label=\"Square\" width=\"75\" height=\"75\" source=\"https://live.test/1_s.jpg\" />"
    "<size label=\"Thumbnail\" width=\"100\" height=\"75\" source=\"https://live.test/1_t.jpg\" />"
    "<size label=\"Small\" width=\"240\" height=\"180\" source=\"https://live.test/1_m.jpg\" />"
    "<size label=\"Medium\" width=\"500\" height=\"375\" source=\"https://live.test/1.jpg\" />"
    "</sizes></rsp>";

} // namespace plumet::test
