#include "FUFlickrList.h"

#include "FUFlickrParser.h"
#include "FUFlickrREST.h"
#include "FUFlickrToken.h"
#include "FlickrSignedCall.h"
#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"

#include <QTimer>

FUFlickrList::FUFlickrList(Kind kind, FUFlickrToken& token, PLUMETHostServices* services,
                           PLUMETPreferences* preferences, QObject* parent)
    : QObject(parent), m_kind(std::move(kind)), m_token(token), m_services(services),
      m_preferences(preferences)
{
}

FUFlickrList::~FUFlickrList()
{
    cancel();
}

QVariantMap FUFlickrList::cached() const
{
    return m_preferences ? m_preferences->value(m_kind.preferenceKey).toMap() : QVariantMap();
}

void FUFlickrList::failLater()
{
    QTimer::singleShot(0, this, &FUFlickrList::listFailed);
}

void FUFlickrList::download()
{
    if (isFetching() || !m_services || !m_services->isReachable(m_token.service().rest) ||
        !m_token.service().hasApplicationKey()) {
        failLater();
        return;
    }
    // The login as it stands, once the keyring has given it.
    m_waitingToFetch = true;
    const quint64 generation = m_generation;
    m_token.whenKnown(this, [this, generation] {
        if (generation != m_generation)
            return; // cancelled meanwhile
        m_waitingToFetch = false;
        fetch();
    });
}

void FUFlickrList::fetch()
{
    if (m_token.keys().token.isEmpty()) {
        failLater();
        return;
    }
    FlickrSigner::Parameters parameters;
    if (m_kind.withUserId)
        parameters.append({QStringLiteral("user_id"), m_token.nsid()});
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [this](FUFlickrREST* request) { fetched(request); };
    callbacks.failed = [this](FUFlickrREST* request, const std::optional<QString>& error) {
        request->deleteLater();
        if (request == m_fetch)
            m_fetch = nullptr;
        if (error)
            emit listFailed();
    };
    m_fetch = FlickrSignedCall::get(m_token, m_services, m_kind.method, parameters,
                                    FUFlickrREST::Form::Xml, 60, std::move(callbacks), this);
    if (!m_fetch)
        failLater();
}

void FUFlickrList::fetched(FUFlickrREST* request)
{
    request->deleteLater();
    if (request != m_fetch)
        return;
    m_fetch = nullptr;
    FUFlickrParser reader(request->restData(), m_services, request->httpStatus());
    if (!reader.parseList(m_kind.list, m_kind.element)) {
        if (reader.loginRejected())
            m_token.loginRejected();
        emit listFailed();
        return;
    }
    QVariantMap map;
    for (const QVariantMap& item : reader.flickrResult()) {
        QString name = item.value(m_kind.nameAttribute).toString();
        if (name.isEmpty() && !m_kind.fallbackNameAttribute.isEmpty())
            name = item.value(m_kind.fallbackNameAttribute).toString();
        const QString id = item.value(m_kind.idAttribute).toString();
        if (!name.isEmpty() && !id.isEmpty())
            map.insert(name, id); // equal names: the last one wins
    }
    if (!map.isEmpty() && m_preferences)
        m_preferences->setValue(m_kind.preferenceKey, map);
    emit listFetched();
}

void FUFlickrList::addPhoto(const QString& photoId, const QString& targetId)
{
    if (m_kind.addMethod.isEmpty()) {
        QTimer::singleShot(0, this,
                           [this] { emit photoAdded(false, tr("This list takes no photos.")); });
        return;
    }
    if (targetId.isEmpty()) {
        QTimer::singleShot(0, this, [this] { emit photoAdded(true, {}); });
        return;
    }
    const quint64 generation = m_generation;
    m_token.whenKnown(this, [this, generation, photoId, targetId] {
        if (generation == m_generation)
            add(photoId, targetId);
    });
}

void FUFlickrList::add(const QString& photoId, const QString& targetId)
{
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [this](FUFlickrREST* request) { added(request); };
    callbacks.failed = [this](FUFlickrREST* request, const std::optional<QString>& error) {
        request->deleteLater();
        if (request == m_add)
            m_add = nullptr;
        if (error)
            emit photoAdded(false, *error);
    };
    if (m_add)
        m_add->cancel();
    m_add = FlickrSignedCall::post(
        m_token, m_services, m_kind.addMethod,
        {{m_kind.addTargetParameter, targetId}, {QStringLiteral("photo_id"), photoId}}, 30,
        std::move(callbacks), this);
    if (!m_add)
        QTimer::singleShot(0, this, [this] {
            emit photoAdded(false, tr("No connection to Flickr could be opened."));
        });
}

void FUFlickrList::added(FUFlickrREST* request)
{
    request->deleteLater();
    if (request != m_add)
        return;
    m_add = nullptr;
    FUFlickrParser reader(request->restData(), m_services, request->httpStatus());
    reader.setShowsAlerts(false);
    if (reader.answerIsOk()) {
        emit photoAdded(true, {});
        return;
    }
    if (reader.loginRejected())
        m_token.loginRejected();
    emit photoAdded(false, reader.errorMessage());
}

void FUFlickrList::cancel()
{
    ++m_generation;
    m_waitingToFetch = false;
    if (m_fetch)
        m_fetch->cancel();
    if (m_add)
        m_add->cancel();
}
