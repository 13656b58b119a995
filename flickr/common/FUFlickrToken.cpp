#include "FUFlickrToken.h"

#include "FUFlickrParser.h"
#include "FUFlickrREST.h"
#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"

#include <QDesktopServices>
#include <QOAuthHttpServerReplyHandler>
#include <QRegularExpression>
#include <QUrlQuery>
#include <memory>

namespace {

const QString loginKey = QStringLiteral("flickr_auth_key");
const QString keyringService = QStringLiteral("flickr");

// A form-encoded answer ("oauth_token=…&oauth_token_secret=…") as a map.
QVariantMap formAnswer(const QByteArray& body)
{
    QVariantMap values;
    for (const QByteArray& pair : body.trimmed().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals <= 0)
            continue;
        auto decode = [](QByteArray text) {
            return QUrl::fromPercentEncoding(text.replace('+', ' '));
        };
        values.insert(decode(pair.left(equals)), decode(pair.mid(equals + 1)));
    }
    return values;
}

} // namespace

FUFlickrToken::FUFlickrToken(PLUMETHostServices* services, PLUMETPreferences* preferences,
                             QObject* parent)
    : QObject(parent), m_services(services), m_preferences(preferences),
      m_service(FlickrService::current(preferences))
{
    readStoredLogin();
}

FUFlickrToken::~FUFlickrToken()
{
    if (m_request)
        m_request->cancel();
}

void FUFlickrToken::setState(State state)
{
    m_state = state;
    emit changed();
}

void FUFlickrToken::readStoredLogin()
{
    const QVariantMap stored =
        m_preferences ? m_preferences->value(loginKey).toMap() : QVariantMap();
    const QString token = stored.value(QStringLiteral("token")).toString();
    const QString nsid = stored.value(QStringLiteral("nsid")).toString();
    if (token == m_token && nsid == m_nsid && !token.isEmpty())
        return;
    m_token = token;
    m_nsid = nsid;
    m_username = stored.value(QStringLiteral("username")).toString();
    if (m_token.isEmpty() || m_nsid.isEmpty()) {
        m_token.clear();
        m_tokenSecret.clear();
        if (m_state == State::SignedIn || m_state == State::Loading)
            setState(State::SignedOut);
        return;
    }
    loadSecret();
}

void FUFlickrToken::loadSecret()
{
    if (!m_services) {
        setState(State::SignedOut);
        return;
    }
    const quint64 lookup = ++m_lookup;
    const QString token = m_token;
    setState(State::Loading);
    m_services->secret(keyringService, m_nsid, this,
                       [this, lookup, token](bool ok, const QString& secret, const QString& error) {
                           if (lookup != m_lookup || m_state != State::Loading)
                               return;
                           if (!ok)
                               m_error =
                                   tr("The keyring did not give the Flickr login: %1").arg(error);
                           // A login without its secret (an old one, or one
                           // the keyring lost) is no login.
                           m_tokenSecret = ok ? secret : QString();
                           m_secretForToken = token;
                           setState(m_tokenSecret.isEmpty() ? State::SignedOut : State::SignedIn);
                       });
}

void FUFlickrToken::reload()
{
    if (!isBusy() && m_state != State::AwaitingGrant)
        readStoredLogin();
}

void FUFlickrToken::whenKnown(QObject* context, std::function<void()> ready)
{
    reload();
    if (m_state != State::Loading) {
        ready();
        return;
    }
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(this, &FUFlickrToken::changed, context, [this, waiting, ready] {
        if (m_state == State::Loading)
            return;
        disconnect(*waiting);
        ready();
    });
}

FlickrSigner::Keys FUFlickrToken::keys()
{
    reload();
    FlickrSigner::Keys keys{m_service.key, m_service.secret, {}, {}};
    if (m_state == State::SignedIn && m_secretForToken == m_token) {
        keys.token = m_token;
        keys.tokenSecret = m_tokenSecret;
    }
    return keys;
}

FUFlickrREST* FUFlickrToken::post(const QUrl& url, const FlickrSigner::Keys& keys,
                                  const FlickrSigner::Parameters& extra,
                                  void (FUFlickrToken::*answered)(FUFlickrREST*), State back)
{
    FlickrSigner::OAuthValues values = FlickrSigner::freshValues();
    values.extra = extra;
    const FlickrSigner::SignedRequest request =
        FlickrSigner::sign("POST", url, {}, {}, keys, values);
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [this, answered](FUFlickrREST* done) {
        (this->*answered)(done);
        done->deleteLater();
    };
    callbacks.failed = [this, back](FUFlickrREST* done, const std::optional<QString>& error) {
        done->deleteLater();
        if (error)
            failStep(*error, back);
    };
    return FUFlickrREST::start(m_services ? m_services->networkAccess() : nullptr,
                               FUFlickrREST::Form::FormPost, url, request.authorization, 30, {},
                               nullptr, std::move(callbacks), this);
}

void FUFlickrToken::authorize(bool typedCode)
{
    if (isBusy())
        return;
    m_error.clear();
    closeListener();
    if (!m_service.hasApplicationKey()) {
        failStep(FlickrService::missingKeyMessage(), State::SignedOut);
        return;
    }
    QString callback = QStringLiteral("oob");
    if (!typedCode) {
        auto* listener = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this);
        if (listener->isListening()) {
            m_listener = listener;
            listener->setCallbackText(
                tr("plumet has your Flickr authorisation. You can close this page."));
            callback = listener->callback();
            connect(listener, &QAbstractOAuthReplyHandler::callbackReceived, this,
                    [this](const QVariantMap& values) {
                        // Only the grant of the request now waiting counts.
                        const QString verifier = values.value("oauth_verifier").toString();
                        if (m_state != State::AwaitingGrant || verifier.isEmpty() ||
                            values.value("oauth_token").toString() != m_requestToken)
                            return;
                        exchange(verifier);
                    });
        } else {
            delete listener;
        }
    }
    const State back = m_state == State::AwaitingGrant ? State::SignedOut : m_state;
    m_request = post(m_service.requestToken, {m_service.key, m_service.secret, {}, {}},
                     {{QStringLiteral("oauth_callback"), callback}},
                     &FUFlickrToken::requestTokenAnswered, back);
    if (!m_request) {
        failStep(tr("No connection to Flickr could be opened."), back);
        return;
    }
    setState(State::RequestingToken);
}

void FUFlickrToken::requestTokenAnswered(FUFlickrREST* request)
{
    const QVariantMap answer = formAnswer(request->restData());
    m_requestToken = answer.value(QStringLiteral("oauth_token")).toString();
    m_requestTokenSecret = answer.value(QStringLiteral("oauth_token_secret")).toString();
    if (request->httpStatus() >= 400 || m_requestToken.isEmpty() ||
        m_requestTokenSecret.isEmpty()) {
        FUFlickrParser reader(request->restData(), m_services, request->httpStatus());
        reader.answerIsOk();
        failStep(reader.errorMessage(), State::SignedOut);
        return;
    }
    QUrl page = m_service.authorize;
    QUrlQuery query(page);
    query.addQueryItem(QStringLiteral("oauth_token"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_requestToken)));
    query.addQueryItem(QStringLiteral("perms"), QStringLiteral("write"));
    page.setQuery(query);
    setState(State::AwaitingGrant);
    // The page is ours to open only while it is an https address.
    if (page.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(page);
}

void FUFlickrToken::finish(const QString& code)
{
    QString verifier = code;
    verifier.remove(QRegularExpression(QStringLiteral("\\s")));
    if (m_state != State::AwaitingGrant || verifier.isEmpty())
        return;
    exchange(verifier);
}

void FUFlickrToken::exchange(const QString& verifier)
{
    m_error.clear();
    m_request = post(m_service.accessToken,
                     {m_service.key, m_service.secret, m_requestToken, m_requestTokenSecret},
                     {{QStringLiteral("oauth_verifier"), verifier}},
                     &FUFlickrToken::accessTokenAnswered, State::AwaitingGrant);
    if (!m_request) {
        failStep(tr("No connection to Flickr could be opened."), State::AwaitingGrant);
        return;
    }
    setState(State::ExchangingToken);
}

void FUFlickrToken::accessTokenAnswered(FUFlickrREST* request)
{
    const QVariantMap answer = formAnswer(request->restData());
    const QString token = answer.value(QStringLiteral("oauth_token")).toString();
    const QString secret = answer.value(QStringLiteral("oauth_token_secret")).toString();
    const QString nsid = answer.value(QStringLiteral("user_nsid")).toString();
    const QString username = answer.value(QStringLiteral("username")).toString();
    if (request->httpStatus() >= 400) {
        // The code was refused (mistyped, or from another request): the
        // page's code can still be typed again. The service's own words go
        // to the console.
        FUFlickrParser reader(request->restData(), m_services, request->httpStatus());
        failStep(tr("Flickr did not accept the code. Check it against the one Flickr's page "
                    "shows, and type it again."),
                 State::AwaitingGrant);
        return;
    }
    if (token.isEmpty() || secret.isEmpty() || nsid.isEmpty()) {
        failStep(tr("Flickr's answer holds no login."), State::SignedOut);
        return;
    }
    m_services->setSecret(
        secret, keyringService, nsid, this,
        [this, token, secret, nsid, username](bool ok, const QString&, const QString& error) {
            if (!ok) {
                failStep(tr("The keyring did not store the Flickr login: %1").arg(error),
                         State::SignedOut);
                return;
            }
            closeListener();
            m_token = token;
            m_tokenSecret = secret;
            m_secretForToken = token;
            m_nsid = nsid;
            m_username = username;
            m_requestToken.clear();
            m_requestTokenSecret.clear();
            if (m_preferences)
                m_preferences->setValue(loginKey,
                                        QVariantMap{{QStringLiteral("token"), token},
                                                    {QStringLiteral("nsid"), nsid},
                                                    {QStringLiteral("username"), username}});
            setState(State::SignedIn);
        });
}

void FUFlickrToken::failStep(const QString& error, State back)
{
    m_error = error;
    if (back != State::AwaitingGrant)
        closeListener();
    setState(back);
}

void FUFlickrToken::closeListener()
{
    if (m_listener)
        m_listener->deleteLater();
    m_listener = nullptr;
}

void FUFlickrToken::cancel()
{
    const State was = m_state;
    if (m_request)
        m_request->cancel();
    m_request = nullptr;
    if (was == State::RequestingToken || was == State::AwaitingGrant)
        failStep({},
                 m_token.isEmpty() || m_tokenSecret.isEmpty() ? State::SignedOut : State::SignedIn);
    else if (was == State::ExchangingToken)
        failStep({}, State::AwaitingGrant);
}

void FUFlickrToken::revoke()
{
    if (m_request)
        m_request->cancel();
    closeListener();
    if (m_services && !m_nsid.isEmpty())
        m_services->removeSecret(keyringService, m_nsid);
    if (m_preferences)
        m_preferences->setValue(loginKey, QVariant());
    ++m_lookup;
    m_token.clear();
    m_nsid.clear();
    m_username.clear();
    m_tokenSecret.clear();
    m_secretForToken.clear();
    m_error.clear();
    setState(State::SignedOut);
}

void FUFlickrToken::loginRejected()
{
    revoke();
    m_error = tr("Flickr no longer accepts this login. Authorize again.");
    emit changed();
}
