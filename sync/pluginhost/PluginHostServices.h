#pragma once

#include "PLUMETHostServices.h"

#include <QPointer>

// The host's services for plug-ins: the keyring through KeyChain, under
// "plumet(plugin) : <service>" so that no plug-in can name an account
// password's item; the console; one network manager set up as plumet's own;
// reachability; the settings window through
// PluginHostNotifications::displaySettings.
class PluginHostServices : public PLUMETHostServices {
public:
    static PluginHostServices& sharedInstance();
    // The keyring service a plug-in's `service` is filed under.
    static QString keyringService(const QString& service);

    void secret(const QString& service, const QString& account, QObject* context,
                SecretDone done) override;
    void setSecret(const QString& secret, const QString& service, const QString& account,
                   QObject* context = nullptr, SecretDone done = {}) override;
    void removeSecret(const QString& service, const QString& account, QObject* context = nullptr,
                      SecretDone done = {}) override;
    void addToConsole(const QString& text) override;
    QNetworkAccessManager* networkAccess() override;
    bool isReachable(const QUrl& url) const override;
    void showSettings(const QString& key) override;

private:
    // Made on first use, deleted with the application.
    QPointer<QNetworkAccessManager> m_network;
};
