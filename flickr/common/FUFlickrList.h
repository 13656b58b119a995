#pragma once

#include "FUFlickrREST.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class FUFlickrToken;
class PLUMETHostServices;
class PLUMETPreferences;

// One of the signed-in user's lists on Flickr (photo sets, group pools,
// contacts), fetched on demand and cached in a preference as a map from the
// name shown to the id, so the panels fill their menus without asking again.
// A failed or empty answer keeps the cache. Sets and groups also take an
// uploaded photo. Everything runs on the main thread; the signals come later,
// never inside the call.
class FUFlickrList : public QObject {
    Q_OBJECT
public:
    ~FUFlickrList() override;

    // Fetches the list: listFetched() or listFailed() follows. A fetch while
    // one runs, offline, signed out or in a build without a key fails without
    // asking the service.
    void download();
    bool isFetching() const { return m_fetch || m_waitingToFetch; }
    // The cached map, name → id.
    QVariantMap cached() const;

    // Adds photo `photoId` to the set or group `targetId`: photoAdded()
    // follows, ok without a target. Lists that take no photos answer false.
    void addPhoto(const QString& photoId, const QString& targetId);
    void cancel();

signals:
    void listFetched();
    void listFailed();
    // `error` says why the photo is not in the set or group when !ok.
    void photoAdded(bool ok, const QString& error);

protected:
    struct Kind {
        QString method;        // the list's REST method
        QString list;          // its list element, as the method answers it ("photosets")
        QString element;       // its elements' name ("photoset")
        QString preferenceKey; // where the map is cached
        QString nameAttribute;
        QString fallbackNameAttribute; // when the element has no name
        QString idAttribute;
        bool withUserId = false; // the method wants the user's id
        QString addMethod;       // empty when the list takes no photos
        QString addTargetParameter;
    };
    FUFlickrList(Kind kind, FUFlickrToken& token, PLUMETHostServices* services,
                 PLUMETPreferences* preferences, QObject* parent);

private:
    void failLater();
    void fetch();
    void fetched(FUFlickrREST* request);
    void add(const QString& photoId, const QString& targetId);
    void added(FUFlickrREST* request);

    Kind m_kind;
    FUFlickrToken& m_token;
    PLUMETHostServices* m_services;
    PLUMETPreferences* m_preferences;
    QPointer<FUFlickrREST> m_fetch;
    QPointer<FUFlickrREST> m_add;
    bool m_waitingToFetch = false; // for the keyring to give the login
    quint64 m_generation = 0;      // which calls a cancel() has not stopped
};
