#include "PluginHostServices.h"

#include "CertificateTrustStore.h"
#include "ConsoleSink.h"
#include "HttpSettings.h"
#include "KeyChain.h"
#include "NotificationCenter.h"
#include "PluginHostNotifications.h"
#include "Reachability.h"
#include "RedirectGuard.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Every request a plug-in makes carries plumet's User-Agent unless the
// plug-in set one of its own.
class PluginNetworkAccess : public QNetworkAccessManager {
public:
    explicit PluginNetworkAccess(QObject* parent) : QNetworkAccessManager(parent)
    {
        // Redirects are followed as RedirectGuard decides, request by request.
        connect(this, &QNetworkAccessManager::sslErrors, this,
                [](QNetworkReply* reply, const QList<QSslError>& errors) {
                    CertificateTrustStore::sharedInstance().acceptIfTrusted(reply, errors);
                });
    }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& original,
                                 QIODevice* body) override
    {
        QNetworkRequest request = RedirectGuard::guardedRequest(original);
        if (!request.hasRawHeader("User-Agent"))
            request.setRawHeader("User-Agent", HttpSettings::userAgent());
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, body);
        if (request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() ==
            QNetworkRequest::UserVerifiedRedirectPolicy)
            RedirectGuard::watch(reply, request, operation, body != nullptr);
        return reply;
    }
};

KeyChain::Done adapt(PLUMETHostServices::SecretDone done)
{
    if (!done)
        return {};
    return [done = std::move(done)](const KeyChain::Result& result) {
        done(result.ok, result.password, result.error);
    };
}

} // namespace

PluginHostServices& PluginHostServices::sharedInstance()
{
    static PluginHostServices services;
    return services;
}

QString PluginHostServices::keyringService(const QString& service)
{
    return QStringLiteral("plumet(plugin) : ") + service;
}

void PluginHostServices::secret(const QString& service, const QString& account, QObject* context,
                                SecretDone done)
{
    KeyChain::sharedInstance().lookup(keyringService(service), account, context,
                                      adapt(std::move(done)));
}

void PluginHostServices::setSecret(const QString& secret, const QString& service,
                                   const QString& account, QObject* context, SecretDone done)
{
    KeyChain::sharedInstance().store(secret, keyringService(service), account, context,
                                     adapt(std::move(done)));
}

void PluginHostServices::removeSecret(const QString& service, const QString& account,
                                      QObject* context, SecretDone done)
{
    KeyChain::sharedInstance().remove(keyringService(service), account, context,
                                      adapt(std::move(done)));
}

void PluginHostServices::addToConsole(const QString& text)
{
    ConsoleSink::sharedInstance().addToConsole(text);
}

QNetworkAccessManager* PluginHostServices::networkAccess()
{
    if (!m_network)
        m_network = new PluginNetworkAccess(QCoreApplication::instance());
    return m_network;
}

bool PluginHostServices::isReachable(const QUrl& url) const
{
    return cutils::isURLOnline(url);
}

void PluginHostServices::showSettings(const QString& key)
{
    NotificationCenter::sharedInstance().post(PluginHostNotifications::displaySettings, nullptr,
                                              {{QStringLiteral("key"), key}});
}
