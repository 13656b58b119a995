#pragma once

#include "FlickrService.h"
#include "FlickrSigner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class FUFlickrREST;
class PLUMETHostServices;
class PLUMETPreferences;
class QOAuthHttpServerReplyHandler;

// The Flickr login both Flickr bundles share, and the authorisation that makes
// it. The login's public part ("flickr_auth_key": token, nsid, username) is a
// preference; its secret lives in the keyring only, filed under "flickr" and
// the user's id. A login whose secret the keyring does not hold counts as
// signed out.
//
// Authorising takes two steps the user sees: a request token is fetched and
// Flickr's page opens in the browser; then the grant comes back by itself to
// a listener on 127.0.0.1, or the user types the page's code and presses
// Finish. Every call is asynchronous and can be cancelled. Main thread only.
class FUFlickrToken : public QObject {
    Q_OBJECT
public:
    FUFlickrToken(PLUMETHostServices* services, PLUMETPreferences* preferences,
                  QObject* parent = nullptr);
    ~FUFlickrToken() override;

    enum class State {
        SignedOut,
        Loading,         // the stored login's secret is being read from the keyring
        RequestingToken, // step 1 running
        AwaitingGrant,   // the browser page is open: Finish or the listener ends it
        ExchangingToken, // step 2 running
        SignedIn,
    };
    State state() const { return m_state; }
    bool isSignedIn() const { return m_state == State::SignedIn; }
    // Whether the grant awaited comes as a code the user types (the road the
    // user asked for, or the one left when no listener could be had).
    bool waitsForTypedCode() const { return m_state == State::AwaitingGrant && !listensForGrant(); }
    // Whether a listener on 127.0.0.1 waits for the browser's grant.
    bool listensForGrant() const { return !m_listener.isNull(); }
    bool isBusy() const
    {
        return m_state == State::Loading || m_state == State::RequestingToken ||
               m_state == State::ExchangingToken;
    }

    QString token() const { return m_token; }
    QString nsid() const { return m_nsid; }
    QString username() const { return m_username; }
    // The last failure in words; empty after a success.
    QString errorString() const { return m_error; }

    // What requests are signed with. Reads the stored login again first, so a
    // login the other bundle revoked or replaced is followed at once.
    FlickrSigner::Keys keys();
    // Reads the stored login again: the other bundle may have made, replaced
    // or revoked one since. Nothing changes while this one is authorizing.
    void reload();
    // Reads the stored login again and calls `ready` once it is known: at
    // once, or when the keyring has given the login's secret; never once
    // `context` is gone. Every request waits for it, so that a login made in
    // the other bundle signs the very first one.
    void whenKnown(QObject* context, std::function<void()> ready);
    const FlickrService& service() const { return m_service; }

    // Step 1. With `typedCode`, or when no listener can be had, the page shows
    // a code for finish().
    void authorize(bool typedCode = false);
    // Step 2 with the code the page showed (spaces and line breaks trimmed).
    void finish(const QString& code);
    // Stops the running step; the state goes back to what it was before it.
    void cancel();
    // Forgets the login: the preference, the keyring item and the copy here.
    void revoke();
    // The service no longer takes the login: signed out, with that said.
    void loginRejected();

signals:
    void changed();

private:
    void readStoredLogin();
    void loadSecret();
    void exchange(const QString& verifier);
    void requestTokenAnswered(FUFlickrREST* request);
    void accessTokenAnswered(FUFlickrREST* request);
    void failStep(const QString& error, State back);
    void setState(State state);
    void closeListener();
    FUFlickrREST* post(const QUrl& url, const FlickrSigner::Keys& keys,
                       const FlickrSigner::Parameters& extra,
                       void (FUFlickrToken::*answered)(FUFlickrREST*), State back);

    PLUMETHostServices* m_services;
    PLUMETPreferences* m_preferences;
    FlickrService m_service;
    State m_state = State::SignedOut;
    QString m_token, m_nsid, m_username, m_tokenSecret;
    QString m_secretForToken; // the token m_tokenSecret belongs to
    QString m_requestToken, m_requestTokenSecret;
    QString m_error;
    QPointer<FUFlickrREST> m_request;
    QPointer<QOAuthHttpServerReplyHandler> m_listener;
    quint64 m_lookup = 0; // which keyring lookup is the current one
};
