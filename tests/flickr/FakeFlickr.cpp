#include "FakeFlickr.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>

FakeFlickr::FakeFlickr() = default;

FakeFlickr::~FakeFlickr()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FakeFlickr::start(QString* error)
{
    const QString cert = m_folder.filePath(QStringLiteral("cert.pem"));
    const QString key = m_folder.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                   "-out", cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl could not make a certificate: ") +
                 QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
    if (certificates.isEmpty()) {
        *error = QStringLiteral("the certificate cannot be read");
        return false;
    }
    m_certificate = certificates.first();

    const QString portFile = m_folder.filePath(QStringLiteral("port"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PLUMET_FLICKR_PYTHON),
                    {QStringLiteral(PLUMET_FAKE_FLICKR), "--cert", cert, "--key", key,
                     "--port-file", portFile, "--log", m_folder.filePath(QStringLiteral("log"))});
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_port = file.readAll().trimmed().toUShort();
            if (m_port)
                return true;
        }
        QThread::msleep(20);
    }
    *error = QStringLiteral("the fake Flickr service did not start");
    return false;
}

QUrl FakeFlickr::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QVariantMap FakeFlickr::serviceSetting(const QStringList& addresses) const
{
    static const QHash<QString, QString> paths{
        {QStringLiteral("rest"), QStringLiteral("/services/rest/")},
        {QStringLiteral("upload"), QStringLiteral("/services/upload/")},
        {QStringLiteral("request_token"), QStringLiteral("/services/oauth/request_token")},
        {QStringLiteral("authorize"), QStringLiteral("/services/oauth/authorize")},
        {QStringLiteral("access_token"), QStringLiteral("/services/oauth/access_token")},
        {QStringLiteral("photos"), QStringLiteral("/photos/")},
        {QStringLiteral("images"), QStringLiteral("/static/")}};
    QVariantMap setting{{QStringLiteral("key"), QStringLiteral("testkey")},
                        {QStringLiteral("secret"), QStringLiteral("testsecret")}};
    for (const QString& address : addresses) {
        if (!paths.contains(address))
            qFatal("the fake Flickr service has no address \"%s\"", qPrintable(address));
        setting.insert(address, url(paths.value(address)).toString());
    }
    return setting;
}

QVariantMap FakeFlickr::grantedLogin()
{
    return {{QStringLiteral("token"), QStringLiteral("72157-access")},
            {QStringLiteral("nsid"), QStringLiteral("12037949754@N01")},
            {QStringLiteral("username"), QStringLiteral("photofan")}};
}

void FakeFlickr::trustForProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

bool FakeFlickr::script(const QString& method, const QList<Answer>& answers)
{
    QJsonArray list;
    // Pictures are bytes, not text: they travel in Base64.
    const bool binary = method.startsWith(QLatin1String("image"));
    for (const Answer& answer : answers) {
        QJsonObject posted{{"body", binary ? QString::fromLatin1(answer.body.toBase64())
                                           : QString::fromUtf8(answer.body)},
                           {"base64", binary},
                           {"status", answer.status},
                           {"type", QString::fromLatin1(answer.type)},
                           {"delay", answer.delaySeconds},
                           {"undocumented", answer.undocumented}};
        if (answer.listItems) {
            posted.insert("items", QString::fromUtf8(answer.body));
            posted.insert("page", answer.page);
            posted.insert("pages", answer.pages);
        }
        list.append(posted);
    }
    QNetworkAccessManager network;
    QNetworkRequest request(url(QStringLiteral("/__script")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The script goes in whether or not the process trusts the service.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    request.setSslConfiguration(configuration);
    QNetworkReply* reply =
        network.post(request, QJsonDocument(QJsonObject{{method, list}}).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (!ok) // the service said why it refused the answer
        qWarning("the fake Flickr service refused the script of %s: %s", qPrintable(method),
                 reply->readAll().constData());
    delete reply;
    return ok;
}

QJsonArray FakeFlickr::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("log")));
    QJsonArray entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}
