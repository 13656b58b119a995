#include "RESTCallLogin.h"

#include "AuthChallenge.h"
#include "AuthPrompter.h"
#include "HttpErrors.h"
#include "NetworkAccess.h"
#include "RESTCallConsole.h"
#include "RESTDelegate.h"
#include "RedirectPolicy.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <utility>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RESTCall", text);
}

// QAuthenticator turns the credentials into Latin-1 bytes; servers compare
// the UTF-8 bytes the user typed, so hand it text whose Latin-1 form is UTF-8.
void answerChallenge(QAuthenticator* authenticator, const QString& user, const QString& password)
{
    authenticator->setUser(QString::fromLatin1(user.toUtf8()));
    authenticator->setPassword(QString::fromLatin1(password.toUtf8()));
}

} // namespace

void RESTCallLogin::beginRequest()
{
    m_challengesOnReply = 0;
    m_sentLogin = SentLogin::None;
    m_loginRefused = false;
    m_withheldForScheme = false;
    m_challengeLoggedBefore = std::exchange(m_resentForScheme, false);
}

bool RESTCallLogin::isOwnOrigin(const QUrl& url) const
{
    return RedirectPolicy::sameCredentialScope(m_ownAddress, url);
}

bool RESTCallLogin::typedServesCurrent() const
{
    return m_promptedAnswer &&
           RedirectPolicy::sameCredentialScope(m_promptedOrigin, m_exchange.currentUrl());
}

QNetworkAccessManager& RESTCallLogin::manager() const
{
    // It may change when the user logs in as someone else on the sheet.
    const bool typed = typedServesCurrent();
    const RESTDelegate* delegate = m_exchange.loginDelegate();
    const bool stored = !typed && isOwnOrigin(m_exchange.currentUrl()) && delegate;
    return typed    ? NetworkAccess::manager(m_promptedUser, m_promptedPassword)
           : stored ? NetworkAccess::manager(delegate->authUsername(), delegate->authPassword())
                    : NetworkAccess::manager();
}

void RESTCallLogin::challenged(QAuthenticator* authenticator)
{
    const QUrl current = m_exchange.currentUrl();
    const RESTDelegate* delegate = m_exchange.loginDelegate();
    ++m_challengesOnReply;
    m_challengeRealm = authenticator->realm();
    if (m_challengesOnReply > 1) {
        // What was sent was refused; unanswered, the exchange ends with 401.
        m_loginRefused = m_sentLogin != SentLogin::None;
        logChallenge(AuthChallenge::rememberedScheme(current, m_challengeRealm).value_or(QString()),
                     m_challengeRealm, {});
        return;
    }

    const bool typed = typedServesCurrent();
    const bool stored = !typed && isOwnOrigin(current) && delegate &&
                        !delegate->authUsername().isEmpty() && !delegate->authPassword().isEmpty();
    if (!typed && !stored)
        return; // unanswered: logged with the answer's headers, then the sheet asks
    const std::optional<QString> scheme =
        AuthChallenge::rememberedScheme(current, m_challengeRealm);
    if (!scheme && !m_schemeLearnt) {
        // Qt tells the realm of a challenge but not its scheme, and the 401's
        // headers arrive only when it is left unanswered: so it is, once per
        // origin and realm, and the request is sent again (onUnauthorized).
        m_withheldForScheme = true;
        return;
    }
    // The challenge left unanswered to learn its scheme was logged then.
    if (!m_challengeLoggedBefore)
        logChallenge(scheme.value_or(QString()), m_challengeRealm, {});
    if (typed) {
        answerChallenge(authenticator, m_promptedUser, m_promptedPassword);
        m_sentLogin = SentLogin::Typed;
    } else if (stored) {
        answerChallenge(authenticator, delegate->authUsername(), delegate->authPassword());
        m_sentLogin = SentLogin::Stored;
    }
}

void RESTCallLogin::logChallenge(const QString& scheme, const QString& realm,
                                 const QList<QPair<QByteArray, QByteArray>>& failureHeaders)
{
    RESTCallConsole::challenge(m_loginRefused ? tr("The previous credentials were rejected")
                                              : QString(),
                               failureHeaders, scheme, m_exchange.currentUrl(), realm);
}

void RESTCallLogin::unauthorized(const QNetworkReply& reply)
{
    const QUrl current = m_exchange.currentUrl();
    RESTDelegate* delegate = m_exchange.loginDelegate();
    const QList<QNetworkReply::RawHeaderPair>& answerHeaders = reply.rawHeaderPairs();
    const std::optional<AuthChallenge> challenge = AuthChallenge::fromHeaders(answerHeaders);
    if (challenge)
        AuthChallenge::remember(current, *challenge);

    if (m_challengesOnReply == 0) {
        // No challenge Qt could answer (none at all, or one in a scheme it does
        // not know). Only a login that went with the request (an Authorization
        // or X-WSSE header) to the blog's own origin was refused.
        const QList<QPair<QByteArray, QByteArray>>& sent = m_exchange.requestHeaders();
        const bool loginSent =
            isOwnOrigin(current) && std::any_of(sent.cbegin(), sent.cend(), [](const auto& h) {
                return RedirectPolicy::isCredentialHeader(h.first) &&
                       h.first.compare("Cookie", Qt::CaseInsensitive) != 0;
            });
        if (challenge)
            logChallenge(challenge->scheme, challenge->realm, answerHeaders);
        const QString address = m_exchange.displayAddress();
        if (!loginSent) {
            m_exchange.failLogin(HttpErrors::loginDemandedWithoutChallenge(address));
            return;
        }
        if (delegate)
            delegate->setAuthPassword(QString());
        m_exchange.failLogin(HttpErrors::transportError(HttpErrors::UserAuthenticationRequired,
                                                        address, reply.errorString()));
        return;
    }

    if (m_withheldForScheme) {
        logChallenge(challenge ? challenge->scheme : QString(), m_challengeRealm, answerHeaders);
        m_schemeLearnt = true;
        m_resentForScheme = true;
        m_exchange.releaseReply();
        m_exchange.send();
        return;
    }
    if (!m_loginRefused)
        logChallenge(challenge ? challenge->scheme : QString(), m_challengeRealm, answerHeaders);
    // The blog's login (stored, or typed for the blog and so stored) is
    // forgotten only when it went to the blog's own origin and was refused there.
    if (m_loginRefused && isOwnOrigin(current) && delegate)
        delegate->setAuthPassword(QString());
    if (m_loginRefused && m_sentLogin == SentLogin::Typed)
        m_promptedAnswer = false;
    askForLogin(m_challengeRealm);
}

void RESTCallLogin::askForLogin(const QString& realm)
{
    m_exchange.releaseReply();
    const QUrl challenging = m_exchange.currentUrl();
    const bool ownOrigin = isOwnOrigin(challenging);
    const QString challengingOrigin = challenging
                                          .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                    QUrl::RemoveQuery | QUrl::RemoveFragment)
                                          .toString();
    AuthPrompter* prompter = AuthPrompter::sharedInstance();
    auto cancelled = [this] {
        const int code = HttpErrors::UserCancelledAuthentication;
        RESTCallConsole::failure(code, tr("Authentication cancelled"), m_exchange.displayAddress());
        m_exchange.failLogin(
            HttpErrors::transportError(code, m_exchange.displayAddress(), QString()));
    };
    if (!prompter) {
        cancelled();
        return;
    }
    // The blog's own address as the user knows it; another origin by itself,
    // so that nobody types the blog's login for a server it was sent to.
    const RESTDelegate* delegate = m_exchange.loginDelegate();
    const QString address =
        ownOrigin && delegate && !delegate->url().isEmpty() && isOwnOrigin(QUrl(delegate->url()))
            ? delegate->url()
            : challengingOrigin;
    const QString username = ownOrigin && delegate ? delegate->authUsername() : QString();
    const std::weak_ptr<bool> alive = m_alive;
    prompter->ask(
        AuthPrompter::captionFor(address, realm), username,
        [this, alive, cancelled, ownOrigin, challenging](const AuthPrompter::Answer& answer) {
            if (alive.expired() || m_exchange.hasEnded())
                return;
            if (!answer.accepted) {
                cancelled();
                return;
            }
            // Only a login for the blog's own origin is the blog's.
            if (RESTDelegate* owner = m_exchange.loginDelegate(); ownOrigin && owner) {
                owner->setAuthUsername(answer.username);
                owner->setAuthPassword(answer.password);
            }
            m_promptedAnswer = true;
            m_promptedOrigin = challenging;
            m_promptedUser = answer.username;
            m_promptedPassword = answer.password;
            m_exchange.send();
        });
}
