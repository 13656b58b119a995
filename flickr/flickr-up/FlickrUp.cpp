#include "FlickrUp.h"

#include "FUFlickrToken.h"
#include "FUUploadWorker.h"
#include "FlickrService.h"
#include "FlickrUpSettings.h"

FlickrUp::FlickrUp() = default;

FlickrUp::~FlickrUp()
{
    cancel();
}

QString FlickrUp::uploaderKey() const
{
    return QStringLiteral("Flickr");
}

QString FlickrUp::uploaderDescription() const
{
    return tr("This uploader lets you upload images to Flickr from within plumet.");
}

std::unique_ptr<PLUMETUploaderSettings> FlickrUp::uploaderRequested(const QVariantMap& settings)
{
    FUFlickrToken* login = token();
    if (!login)
        return nullptr;
    return std::make_unique<FlickrUpSettings>(*login, m_services, m_preferences, settings);
}

QString FlickrUp::unavailableReason() const
{
    return FlickrService::current(m_preferences).hasApplicationKey()
               ? QString()
               : FlickrService::missingKeyMessage();
}

void FlickrUp::setPreferences(PLUMETPreferences* preferences)
{
    m_preferences = preferences;
}

void FlickrUp::setHostServices(PLUMETHostServices* services)
{
    m_services = services;
}

FUFlickrToken* FlickrUp::token()
{
    if (!m_token && m_services && m_preferences)
        m_token = std::make_unique<FUFlickrToken>(m_services, m_preferences);
    return m_token.get();
}

void FlickrUp::setPolling(int intervalMs, qint64 limitMs)
{
    m_pollIntervalMs = intervalMs;
    m_pollLimitMs = limitMs;
}

void FlickrUp::uploadData(const QVariantMap& request, Callbacks callbacks)
{
    auto refuse = [&callbacks](const QString& message) {
        if (callbacks.error)
            callbacks.error(message);
    };
    if (m_worker) {
        refuse(tr("You are already uploading a file to Flickr, please wait for that to complete "
                  "before uploading another file"));
        return;
    }
    if (!request.value(QStringLiteral("type")).toString().startsWith(QLatin1String("image"))) {
        refuse(tr("Flickr only allows image uploads!"));
        return;
    }
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        refuse(reason);
        return;
    }
    if (request.value(QStringLiteral("bits")).toByteArray().isEmpty()) {
        refuse(tr("“%1” is empty: there is nothing to upload to Flickr.")
                   .arg(FUUploadWorker::oneLine(request.value(QStringLiteral("name")).toString())));
        return;
    }
    FUFlickrToken* login = token();
    if (!login) {
        refuse(tr("No connection to the Flickr service could be opened."));
        return;
    }
    // The worker goes once it has reported, and never inside its own call.
    Callbacks ending = callbacks;
    ending.error = [this, error = callbacks.error](const QString& message) {
        if (m_worker)
            m_worker->deleteLater();
        m_worker = nullptr;
        if (error)
            error(message);
    };
    ending.success = [this, success = callbacks.success](const QVariantMap& answer) {
        if (m_worker)
            m_worker->deleteLater();
        m_worker = nullptr;
        if (success)
            success(answer);
    };
    m_worker =
        new FUUploadWorker(request, *login, m_services, m_preferences, std::move(ending), this);
    m_worker->setPolling(m_pollIntervalMs, m_pollLimitMs);
    m_worker->upload();
}

void FlickrUp::cancel()
{
    if (!m_worker)
        return;
    m_worker->cancel();
    m_worker->deleteLater();
    m_worker = nullptr;
}
