#pragma once

#include "PLUMETAddonProtocol.h"
#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"

#include <QObject>
#include <QPointer>
#include <memory>

class FUFlickrList;
class FUFlickrToken;
class FlickrDownSettings;

// "Flickr Helper": browses photos on Flickr from a draft and inserts the one
// chosen as a linked image. Once signed in it fetches the user's contacts,
// sets and groups for the panels' menus.
class FlickrDown : public QObject,
                   public PLUMETAddonProtocol,
                   public PLUMETPreferencesClient,
                   public PLUMETHostServicesClient {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PLUMETAddonProtocol_iid)
    Q_INTERFACES(PLUMETAddonProtocol PLUMETPreferencesClient PLUMETHostServicesClient)

public:
    FlickrDown();
    ~FlickrDown() override;

    QString addonKey() const override { return QStringLiteral("Flickr Helper"); }
    int role() const override { return MenuAddon; }
    QString addonDescription() const override;
    QWidget* preferencesView() override;
    void processNotification(int, const QVariant&) override {}
    QString toolbarIcon() const override;
    QStringList subActions() const override { return {}; }
    bool requiresFullText() const override { return false; }
    std::unique_ptr<PLUMETAddonObject> addonRequested(PLUMETAddonHost* draft,
                                                      const QString& selection,
                                                      const QString& subaction) override;

    void setPreferences(PLUMETPreferences* preferences) override;
    void setHostServices(PLUMETHostServices* services) override;

    // The login this bundle uses; made once both the preferences and the
    // services are there.
    FUFlickrToken* token();
    FlickrDownSettings* settings() const { return m_settings.get(); }

signals:
    // A list of contacts, sets or groups was fetched anew.
    void listsChanged();

private:
    void groupsAndSets();

    PLUMETPreferences* m_preferences = nullptr;
    PLUMETHostServices* m_services = nullptr;
    std::unique_ptr<FUFlickrToken> m_token;
    std::unique_ptr<FlickrDownSettings> m_settings;
    QList<QPointer<FUFlickrList>> m_lists;
    QString m_listsFetchedFor; // the user whose lists were fetched
};
