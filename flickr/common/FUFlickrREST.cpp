#include "FUFlickrREST.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FUFlickrREST", text);
}

} // namespace

FUFlickrREST::FUFlickrREST(Form form, Callbacks callbacks, QObject* parent)
    : QObject(parent), m_form(form), m_callbacks(std::move(callbacks))
{
}

FUFlickrREST::~FUFlickrREST()
{
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

FUFlickrREST* FUFlickrREST::start(QNetworkAccessManager* network, Form form, const QUrl& url,
                                  const QByteArray& authorization, int timeoutSeconds,
                                  const QByteArray& body, QHttpMultiPart* multipart,
                                  Callbacks callbacks, QObject* parent)
{
    if (!network || !url.isValid() || (form == Form::Multipart && !multipart)) {
        delete multipart;
        return nullptr;
    }
    auto* request = new FUFlickrREST(form, std::move(callbacks), parent);
    if (request->m_callbacks.status)
        request->m_callbacks.status(tr("Initializing connection..."));

    QNetworkRequest http(url);
    if (!authorization.isEmpty())
        http.setRawHeader("Authorization", authorization);
    http.setRawHeader("Accept", form == Form::Image ? "image/jpeg" : "text/xml");
    const bool ownTimeout = form != Form::Multipart;
    http.setTransferTimeout((ownTimeout && timeoutSeconds > 0 ? timeoutSeconds : 60) * 1000);
    QNetworkReply* reply = nullptr;
    switch (form) {
    case Form::Image:
    case Form::Xml:
        reply = network->get(http);
        break;
    case Form::FormPost:
        http.setHeader(QNetworkRequest::ContentTypeHeader,
                       QByteArrayLiteral("application/x-www-form-urlencoded"));
        http.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
        reply = network->post(http, body);
        break;
    case Form::Multipart:
        reply = network->post(http, multipart);
        multipart->setParent(reply);
        break;
    }
    request->attach(reply);
    if (request->m_callbacks.status)
        request->m_callbacks.status(tr("Connecting to server..."));
    return request;
}

void FUFlickrREST::attach(QNetworkReply* reply)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_connected && m_callbacks.status)
            m_callbacks.status(tr("Connected to server..."));
        m_connected = true;
        // Only the last answer's body counts.
        m_data.clear();
    });
    connect(reply, &QNetworkReply::readyRead, this, &FUFlickrREST::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &FUFlickrREST::end);
}

void FUFlickrREST::readAvailable()
{
    if (!m_reply || m_done)
        return;
    const qint64 cap = m_cap > 0 ? m_cap : m_form == Form::Image ? imageCap : xmlCap;
    m_data += m_reply->read(cap + 1 - m_data.size());
    if (m_data.size() > cap) {
        m_data.clear();
        fail(tr("Flickr's answer is larger than %1 MB.").arg(double(cap) / (1024 * 1024)));
    }
}

void FUFlickrREST::end()
{
    if (!m_reply || m_done)
        return;
    readAvailable();
    if (m_done)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_status = status.isValid() ? status.toInt() : 0;
    const QNetworkReply::NetworkError error = m_reply->error();
    // An HTTP error status is an answer: its body may say why.
    if (m_status == 0 && error != QNetworkReply::NoError) {
        fail(error == QNetworkReply::OperationCanceledError
                 ? tr("Flickr did not answer in time.")
                 : tr("Flickr could not be reached: %1").arg(m_reply->errorString()));
        return;
    }
    m_done = true;
    m_reply->deleteLater();
    m_reply = nullptr;
    if (m_callbacks.finished)
        m_callbacks.finished(this);
}

void FUFlickrREST::cancel()
{
    fail(std::nullopt);
}

void FUFlickrREST::fail(const std::optional<QString>& error)
{
    if (m_done)
        return;
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_callbacks.failed)
        m_callbacks.failed(this, error);
}
