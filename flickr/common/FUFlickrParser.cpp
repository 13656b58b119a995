#include "FUFlickrParser.h"

#include "PLUMETHostServices.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FUFlickrParser", text);
}

FUFlickrParser::AlertHook& alertHook()
{
    static FUFlickrParser::AlertHook hook;
    return hook;
}

QString decoded(const QByteArray& data, bool* ok)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    *ok = !data.isEmpty();
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

// The value of `name` in a form-encoded answer ("oauth_problem=token_rejected&…").
QString formValue(const QString& text, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("(?:^|[&\\s])") + name +
                                     QStringLiteral("=([^&\\s]*)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? QUrl::fromPercentEncoding(match.captured(1).toLatin1()) : QString();
}

// Its attributes, entities decoded; an empty value adds nothing.
QVariantMap attributesOf(const QXmlStreamReader& reader)
{
    QVariantMap map;
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (!attribute.value().isEmpty())
            map.insert(attribute.name().toString(), attribute.value().toString());
    return map;
}

} // namespace

void FUFlickrParser::setAlertHook(AlertHook hook)
{
    alertHook() = std::move(hook);
}

void FUFlickrParser::showAlert(const QString& message)
{
    if (alertHook()) {
        alertHook()(message);
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("Flickr failed!"), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

FUFlickrParser::FUFlickrParser(const QByteArray& data, PLUMETHostServices* services, int httpStatus)
    : m_httpStatus(httpStatus)
{
    m_text = decoded(data, &m_decoded);
    if (m_decoded && services)
        services->addToConsole(masked(m_text) + QStringLiteral("\n\n"));
}

QString FUFlickrParser::masked(const QString& text)
{
    static const QRegularExpression secrets(QStringLiteral(
        "(oauth_token_secret|oauth_token|oauth_signature)(\"?\\s*[=:]\\s*\"?)([^&\"\\s<,]+)"));
    QString result = text;
    result.replace(secrets, QStringLiteral("\\1\\2********"));
    return result;
}

bool FUFlickrParser::loginRejected() const
{
    const QString problem = formValue(m_text, QStringLiteral("oauth_problem"));
    return problem == QLatin1String("token_rejected") ||
           problem == QLatin1String("token_revoked") || m_errorCode == QLatin1String("98");
}

bool FUFlickrParser::answerIsOk()
{
    m_error.clear();
    m_errorCode.clear();
    m_serviceError = false;
    if (!m_decoded) {
        m_error = tr("Flickr sent no answer.");
        return false;
    }
    QXmlStreamReader reader(m_text);
    if (reader.readNextStartElement() && reader.name() == QLatin1String("rsp")) {
        const auto stat = reader.attributes().value(QStringLiteral("stat"));
        if (stat == QLatin1String("ok"))
            return true;
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("err")) {
                m_serviceError = true;
                m_errorCode = reader.attributes().value(QStringLiteral("code")).toString();
                m_error = reader.attributes().value(QStringLiteral("msg")).toString();
                return false;
            }
            reader.skipCurrentElement();
        }
        m_error = tr("Flickr did not say that the call succeeded.");
        return false;
    }
    const QString problem = formValue(m_text, QStringLiteral("oauth_problem"));
    if (m_httpStatus >= 400)
        m_error =
            problem.isEmpty()
                ? tr("Flickr answered with HTTP status %1.").arg(m_httpStatus)
                : tr("Flickr answered with HTTP status %1 (%2).").arg(m_httpStatus).arg(problem);
    else if (!problem.isEmpty())
        m_error = tr("Flickr refused the call (%1).").arg(problem);
    else
        m_error = tr("Flickr's answer could not be read.");
    return false;
}

void FUFlickrParser::reportError(bool alert)
{
    if (alert && m_showsAlerts && !m_error.isEmpty())
        showAlert(m_error);
}

std::optional<QString> FUFlickrParser::parseUploadResponse()
{
    if (!answerIsOk()) {
        reportError(true);
        return std::nullopt;
    }
    QXmlStreamReader reader(m_text);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("ticketid")) {
            const QString ticket = reader.readElementText().trimmed();
            if (!reader.hasError() && !ticket.isEmpty())
                return ticket;
        }
    }
    m_error = tr("Flickr's answer holds no upload ticket.");
    return std::nullopt;
}

std::optional<QList<QVariantMap>> FUFlickrParser::parseTicketResponse()
{
    if (!answerIsOk()) {
        reportError(true);
        return std::nullopt;
    }
    QList<QVariantMap> tickets;
    QXmlStreamReader reader(m_text);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("ticket"))
            tickets.append(attributesOf(reader));
    }
    if (reader.hasError() || tickets.isEmpty()) {
        m_error = tr("Flickr's answer holds no upload tickets.");
        return std::nullopt;
    }
    return tickets;
}

bool FUFlickrParser::parseList(const QString& listName, const QString& element)
{
    m_bits.clear();
    m_listAttributes.clear();
    if (!answerIsOk()) {
        if (m_serviceError && (m_error.isEmpty() ||
                               m_error.contains(QLatin1String("not found"), Qt::CaseInsensitive))) {
            m_canMoveOn = true;
            return false;
        }
        m_canMoveOn = false;
        reportError(true);
        return false;
    }
    QXmlStreamReader reader(m_text);
    bool inList = false;
    while (!reader.atEnd() && !reader.hasError()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && !inList) {
            inList = reader.name() == listName;
            if (inList)
                m_listAttributes = attributesOf(reader);
        } else if (token == QXmlStreamReader::StartElement && reader.name() == element) {
            QVariantMap item = attributesOf(reader);
            while (reader.readNextStartElement()) {
                const QString child = reader.name().toString();
                item.insert(child, reader.readElementText(QXmlStreamReader::SkipChildElements));
            }
            m_bits.append(item);
        } else if (token == QXmlStreamReader::EndElement && inList && reader.name() == listName) {
            break;
        }
    }
    if (!inList || reader.hasError()) {
        m_bits.clear();
        m_listAttributes.clear();
        m_error = inList ? tr("Flickr's answer could not be read: %1").arg(reader.errorString())
                         : tr("Flickr's answer holds no list of %1.").arg(listName);
        return false;
    }
    return true;
}
