#pragma once

#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"
#include "PLUMETUploaderAvailability.h"
#include "PLUMETUploaderProtocol.h"

#include <QObject>
#include <QPointer>
#include <memory>

class FUFlickrToken;
class FUUploadWorker;

// The Flickr uploader: one picture at a time to the signed-in user's photo
// stream, answering the addresses of the image, its thumbnail and its page.
class FlickrUp : public QObject,
                 public PLUMETUploaderProtocol,
                 public PLUMETUploaderAvailability,
                 public PLUMETPreferencesClient,
                 public PLUMETHostServicesClient {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PLUMETUploaderProtocol_iid)
    Q_INTERFACES(PLUMETUploaderProtocol PLUMETUploaderAvailability PLUMETPreferencesClient
                     PLUMETHostServicesClient)

public:
    FlickrUp();
    ~FlickrUp() override;

    QString uploaderKey() const override;
    QString uploaderDescription() const override;
    bool canSpecifyDestinationPath() const override { return false; }
    std::unique_ptr<PLUMETUploaderSettings> uploaderRequested(const QVariantMap& settings) override;
    void uploadData(const QVariantMap& request, Callbacks callbacks) override;
    void cancel() override;
    // A build without Flickr's key for it cannot upload there.
    QString unavailableReason() const override;

    void setPreferences(PLUMETPreferences* preferences) override;
    void setHostServices(PLUMETHostServices* services) override;

    // The login this bundle uses; made once both the preferences and the
    // services are there.
    FUFlickrToken* token();
    // For tests: the worker's ticket polling.
    void setPolling(int intervalMs, qint64 limitMs);

private:
    PLUMETPreferences* m_preferences = nullptr;
    PLUMETHostServices* m_services = nullptr;
    std::unique_ptr<FUFlickrToken> m_token;
    QPointer<FUUploadWorker> m_worker;
    int m_pollIntervalMs = 5000;
    qint64 m_pollLimitMs = 30 * 60 * 1000;
};
