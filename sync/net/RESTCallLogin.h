// How one HTTP call answers login challenges: the stored login for its own origin, a typed one, or
// the login sheet.
#pragma once

#include "RestError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class RESTDelegate;

// The login side of a RESTCall. The delegate's stored login belongs to the
// origin of the address the call was made for: it is sent only there, and
// forgotten only when it was sent there and refused. A login typed into the
// sheet for another origin (after a redirect) serves this call alone. Qt
// tells a challenge's realm but not its scheme; the first challenge of an
// origin and realm is left unanswered once so that the 401's headers name it.
class RESTCallLogin {
public:
    // What the login reads of the exchange it answers for, and what it asks
    // of it; the call implements it.
    class Exchange {
    public:
        virtual ~Exchange() = default;
        // The address the current request goes to, after redirects.
        virtual QUrl currentUrl() const = 0;
        // That address as the console and the errors name it.
        virtual QString displayAddress() const = 0;
        // Whose stored login the exchange sends, and where it tells a refusal; may be null.
        virtual RESTDelegate* loginDelegate() const = 0;
        // The headers the request goes with.
        virtual const QList<QPair<QByteArray, QByteArray>>& requestHeaders() const = 0;
        // The exchange has ended: a late answer of the login sheet is dropped.
        virtual bool hasEnded() const = 0;
        // Lets go of the current request's reply.
        virtual void releaseReply() = 0;
        // Sends the request again.
        virtual void send() = 0;
        // Ends the exchange with the login's failure.
        virtual void failLogin(const RestError& error) = 0;
    };

    // `ownAddress`: the address the exchange was made for, whose origin the
    // delegate's stored login belongs to.
    RESTCallLogin(Exchange& exchange, const QUrl& ownAddress)
        : m_exchange(exchange), m_ownAddress(ownAddress)
    {
    }
    RESTCallLogin(const RESTCallLogin&) = delete;
    RESTCallLogin& operator=(const RESTCallLogin&) = delete;

    // A request goes out: what was sent on the last one is forgotten.
    void beginRequest();
    // The shared manager whose login the request answers challenges with.
    QNetworkAccessManager& manager() const;
    // A challenge on the call's current reply.
    void challenged(QAuthenticator* authenticator);
    // The current reply ended with 401: the request goes again, the sheet
    // asks, or the call fails.
    void unauthorized(const QNetworkReply& reply);

private:
    enum class SentLogin { None, Stored, Typed };

    // Whether `url` is of the origin the stored login belongs to.
    bool isOwnOrigin(const QUrl& url) const;
    // Whether the login typed into the sheet serves the call's current address.
    bool typedServesCurrent() const;
    void logChallenge(const QString& scheme, const QString& realm,
                      const QList<QPair<QByteArray, QByteArray>>& failureHeaders);
    void askForLogin(const QString& realm);

    Exchange& m_exchange;
    const QUrl m_ownAddress;
    // Held by the login sheet's answer, which may come after the login is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The login sent on the current request, and whether it was refused.
    SentLogin m_sentLogin = SentLogin::None;
    bool m_loginRefused = false;
    int m_challengesOnReply = 0;
    QString m_challengeRealm;
    // A challenge left unanswered once, so that its answer shows its scheme.
    bool m_withheldForScheme = false;
    bool m_schemeLearnt = false;
    bool m_resentForScheme = false;
    bool m_challengeLoggedBefore = false;
    // A login typed into the sheet, for the origin it was asked for.
    bool m_promptedAnswer = false;
    QUrl m_promptedOrigin;
    QString m_promptedUser;
    QString m_promptedPassword;
};
