#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>

class QNetworkAccessManager;

// What the host does for a plug-in that a bundle cannot do itself: a bundle
// links nothing of plumet's, so the keyring, the console, the network set-up
// and the settings window are reached through here. Main thread only.
class PLUMETHostServices {
public:
    virtual ~PLUMETHostServices() = default;

    // How a keyring call ended: `secret` is a lookup's answer, empty when
    // there is no item; `error` says why when `ok` is false.
    using SecretDone = std::function<void(bool ok, const QString& secret, const QString& error)>;

    // The plug-in's own items in the user's keyring. The host files them under
    // services of the plug-ins' own, apart from every account password, so a
    // plug-in reads back only what plug-ins stored. `done` is called later from
    // the event loop, never inside the call, and not at all once `context` is
    // gone; it may be left out.
    virtual void secret(const QString& service, const QString& account, QObject* context,
                        SecretDone done) = 0;
    // Stores or replaces the item; an empty secret removes it.
    virtual void setSecret(const QString& secret, const QString& service, const QString& account,
                           QObject* context = nullptr, SecretDone done = {}) = 0;
    virtual void removeSecret(const QString& service, const QString& account,
                              QObject* context = nullptr, SecretDone done = {}) = 0;

    // Adds a line to plumet's console. A plug-in masks its secrets first.
    virtual void addToConsole(const QString& text) = 0;

    // The network manager plug-ins share, set up as plumet's own: its
    // User-Agent on every request, never a redirect from https to http, and
    // certificates trusted only as the user trusted them for plumet.
    virtual QNetworkAccessManager* networkAccess() = 0;

    // Whether the computer can reach `url`'s host at all (no network, no
    // route): a cheap check before a call that would only time out.
    virtual bool isReachable(const QUrl& url) const = 0;

    // Opens plumet's settings at the page named `key`.
    virtual void showSettings(const QString& key) = 0;
};

// Optional for every kind of plug-in: the host hands its services over right
// after the preferences, before any other message. They live as long as the
// process.
class PLUMETHostServicesClient {
public:
    virtual ~PLUMETHostServicesClient() = default;

    virtual void setHostServices(PLUMETHostServices* services) = 0;
};

#define PLUMETHostServicesClient_iid "org.plumet.PLUMETHostServicesClient/3.0"
Q_DECLARE_INTERFACE(PLUMETHostServicesClient, PLUMETHostServicesClient_iid)
