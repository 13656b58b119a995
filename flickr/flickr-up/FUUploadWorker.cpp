#include "FUUploadWorker.h"

#include "FUFlickrGroups.h"
#include "FUFlickrParser.h"
#include "FUFlickrREST.h"
#include "FUFlickrSets.h"
#include "FUFlickrToken.h"
#include "FlickrSignedCall.h"
#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QRegularExpression>
#include <QSize>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FlickrUp", text);
}

QString noConnection()
{
    return tr("No connection to the Flickr service could be opened.");
}

QHttpPart textPart(const QString& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

struct Size {
    qint64 width = 0;
    qint64 height = 0;
    QString source;
    qint64 area() const { return width * height; }
};

// The sizes a picture can be linked in: those with an address, in the
// photo's own proportions. The squares Flickr crops are left out (unless the
// photo is square itself): drawn in the markup's box they would be stretched.
QList<Size> linkableSizes(const QList<QVariantMap>& answer)
{
    QList<Size> sizes;
    for (const QVariantMap& size : answer) {
        const Size read{size.value(QStringLiteral("width")).toLongLong(),
                        size.value(QStringLiteral("height")).toLongLong(),
                        size.value(QStringLiteral("source")).toString()};
        if (read.width > 0 && read.height > 0 && !read.source.isEmpty())
            sizes << read;
    }
    if (sizes.isEmpty())
        return sizes;
    const Size largest =
        *std::max_element(sizes.cbegin(), sizes.cend(),
                          [](const Size& a, const Size& b) { return a.area() < b.area(); });
    // Within a pixel of rounding either way.
    const auto inProportion = [&largest](const Size& size) {
        return std::abs(size.width * largest.height - size.height * largest.width) <=
               largest.width + largest.height;
    };
    sizes.removeIf([&](const Size& size) { return !inProportion(size); });
    return sizes;
}

// The size to link for a box of `wanted` pixels: the picture drawn in it
// keeps the photo's proportions (its largest size's); the smallest size at
// least as wide and as high as that picture, so that the reader's browser
// only ever scales down, or the largest when none is that big. Equal areas
// keep the earlier size.
QString sourceFor(const QList<Size>& sizes, const QSize& wanted)
{
    const Size* largest = nullptr;
    for (const Size& size : sizes)
        if (!largest || size.area() > largest->area())
            largest = &size;
    if (!largest)
        return {};
    const QSize drawn =
        QSize(int(largest->width), int(largest->height)).scaled(wanted, Qt::KeepAspectRatio);
    const Size* best = nullptr;
    for (const Size& size : sizes)
        if (size.width >= drawn.width() && size.height >= drawn.height() &&
            (!best || size.area() < best->area()))
            best = &size;
    return (best ? best : largest)->source;
}

} // namespace

FUUploadWorker::FUUploadWorker(QVariantMap item, FUFlickrToken& token, PLUMETHostServices* services,
                               PLUMETPreferences* preferences,
                               PLUMETUploaderProtocol::Callbacks callbacks, QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_token(token), m_services(services),
      m_preferences(preferences), m_callbacks(std::move(callbacks))
{
    m_poll.setInterval(5000);
    connect(&m_poll, &QTimer::timeout, this, &FUUploadWorker::checkTicket);
}

FUUploadWorker::~FUUploadWorker()
{
    m_ended = true;
    cancel();
}

void FUUploadWorker::setPolling(int intervalMs, qint64 limitMs)
{
    m_poll.setInterval(intervalMs);
    m_pollLimitMs = limitMs;
}

QString FUUploadWorker::tagsText(const QStringList& tags)
{
    QStringList words;
    for (QString tag : tags) {
        tag.remove(QLatin1Char('"'));
        tag = tag.trimmed();
        if (tag.isEmpty())
            continue;
        words << (tag.contains(QLatin1Char(' ')) ? QLatin1Char('"') + tag + QLatin1Char('"') : tag);
    }
    return words.join(QLatin1Char(' '));
}

QString FUUploadWorker::headerFileName(const QString& name)
{
    QString safe = name;
    safe.remove(QLatin1Char('\r'));
    safe.remove(QLatin1Char('\n'));
    safe.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    safe.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return safe;
}

QString FUUploadWorker::oneLine(const QString& text)
{
    static const QRegularExpression breaks(
        QStringLiteral("[\\r\\n\\v\\f\\x{85}\\x{2028}\\x{2029}]+"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

QVariantMap FUUploadWorker::chooseSizes(const QList<QVariantMap>& sizes, const QVariantMap& item)
{
    QVariantMap chosen;
    const QList<Size> linkable = linkableSizes(sizes);
    // The box the item wants, when it names one.
    auto wanted = [&item](const char* width, const char* height) -> std::optional<QSize> {
        const QSize box(item.value(QLatin1String(width)).toInt(),
                        item.value(QLatin1String(height)).toInt());
        if (!item.contains(QLatin1String(height)) || box.width() <= 0 || box.height() <= 0)
            return std::nullopt;
        return box;
    };
    if (const std::optional<QSize> box = wanted("thumbwidth", "thumbheight")) {
        const QString thumb = sourceFor(linkable, *box);
        if (!thumb.isEmpty())
            chosen.insert(QStringLiteral("thumburl"), thumb);
    }
    if (const std::optional<QSize> box = wanted("width", "height")) {
        const QString image = sourceFor(linkable, *box);
        if (!image.isEmpty())
            chosen.insert(QStringLiteral("url"), image);
    }
    const auto labelled = [&sizes](const char* label) -> QVariant {
        for (const QVariantMap& size : sizes)
            if (size.value(QStringLiteral("label")).toString() == QLatin1String(label) &&
                size.contains(QStringLiteral("source")))
                return size.value(QStringLiteral("source"));
        return {};
    };
    for (const char* label : {"Original", "Large", "Medium", "Small"}) {
        if (chosen.contains(QStringLiteral("url")))
            break;
        if (const QVariant source = labelled(label); source.isValid()) {
            chosen.insert(QStringLiteral("url"), source);
            if (!chosen.contains(QStringLiteral("thumburl")))
                chosen.insert(QStringLiteral("thumburl"), source);
        }
    }
    // A thumbnail wished without a box still gets the smallest size: an
    // answer without one would have the host send the picture a second time
    // for its thumbnail.
    if (item.contains(QStringLiteral("thumbheight")) && chosen.contains(QStringLiteral("url")) &&
        !chosen.contains(QStringLiteral("thumburl")))
        chosen.insert(QStringLiteral("thumburl"), sourceFor(linkable, QSize(0, 0)));
    return chosen;
}

void FUUploadWorker::status(const QString& text)
{
    if (m_callbacks.status)
        m_callbacks.status(text);
}

void FUUploadWorker::upload()
{
    const QString name = m_item.value(QStringLiteral("name")).toString();
    status(tr("Uploading \"%1\"...").arg(oneLine(name)));
    m_item.remove(QStringLiteral("thumbbits"));
    withLogin(&FUUploadWorker::send);
}

void FUUploadWorker::withLogin(void (FUUploadWorker::*step)())
{
    // The login as it stands now (the photo browser may have made one since),
    // once the keyring has given its secret: never a request sent unsigned
    // while it is being read.
    m_waitingForLogin = true;
    m_token.whenKnown(this, [this, step] {
        if (!m_waitingForLogin || m_ended)
            return;
        m_waitingForLogin = false;
        (this->*step)();
    });
}

void FUUploadWorker::send()
{
    const QString name = m_item.value(QStringLiteral("name")).toString();
    const FlickrSigner::Keys keys = m_token.keys();
    if (keys.token.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            finishWith(tr("plumet is not authorized to upload to Flickr. Authorize it in the "
                          "upload settings of the attachment."));
        });
        return;
    }

    QString title = name;
    title.remove(QLatin1Char('\r'));
    title.remove(QLatin1Char('\n'));
    const QString description = m_item.value(QStringLiteral("summary")).toString();
    const QString tags = tagsText(m_item.value(QStringLiteral("fuflickr_tags")).toStringList());
    FlickrSigner::Parameters fields{{QStringLiteral("api_key"), keys.consumerKey},
                                    {QStringLiteral("async"), QStringLiteral("1")},
                                    {QStringLiteral("title"), title}};
    if (!description.isEmpty())
        fields.append({QStringLiteral("description"), description});
    fields.append({QStringLiteral("is_public"), QStringLiteral("1")});
    if (!tags.isEmpty())
        fields.append({QStringLiteral("tags"), tags});
    const QUrl endpoint = m_token.service().upload;
    const FlickrSigner::SignedRequest signedRequest =
        FlickrSigner::sign("POST", endpoint, {}, fields, keys, FlickrSigner::freshValues());

    // Qt picks a random boundary, so no picture's bytes can end the body early.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [field, value] : fields)
        multipart->append(textPart(field, value));
    QHttpPart photo;
    photo.setHeader(
        QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"photo\"; filename=\"%1\"").arg(headerFileName(name)));
    photo.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("image/jpeg"));
    photo.setBody(m_item.value(QStringLiteral("bits")).toByteArray());
    multipart->append(photo);
    m_item.remove(QStringLiteral("bits"));

    m_request =
        FUFlickrREST::start(m_services ? m_services->networkAccess() : nullptr,
                            FUFlickrREST::Form::Multipart, endpoint, signedRequest.authorization,
                            60, {}, multipart, stepCallbacks(&FUUploadWorker::uploaded), this);
    if (!m_request)
        QTimer::singleShot(0, this, [this] { finishWith(noConnection()); });
}

bool FUUploadWorker::takeAnswer(FUFlickrREST* request)
{
    request->deleteLater();
    if (request != m_request)
        return false;
    m_request = nullptr;
    return true;
}

FUFlickrREST::Callbacks FUUploadWorker::stepCallbacks(AnswerReader read)
{
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [this, read](FUFlickrREST* request) {
        if (!takeAnswer(request))
            return;
        FUFlickrParser reader(request->restData(), m_services, request->httpStatus());
        reader.setShowsAlerts(false);
        (this->*read)(reader);
    };
    callbacks.failed = [this](FUFlickrREST* request, const std::optional<QString>& error) {
        if (takeAnswer(request) && error)
            finishWith(*error);
    };
    return callbacks;
}

void FUUploadWorker::sendSignedStep(const QString& method,
                                    const FlickrSigner::Parameters& parameters, int timeoutSeconds,
                                    AnswerReader read)
{
    m_request =
        FlickrSignedCall::get(m_token, m_services, method, parameters, FUFlickrREST::Form::Xml,
                              timeoutSeconds, stepCallbacks(read), this);
    if (!m_request)
        finishWith(noConnection());
}

void FUUploadWorker::uploaded(FUFlickrParser& reader)
{
    if (!reader.answerIsOk()) {
        if (signedOutBy(reader))
            return;
        finishWith(
            tr("Did not get an upload confirmation from Flickr: %1").arg(reader.errorMessage()));
        return;
    }
    const std::optional<QString> ticket = reader.parseUploadResponse();
    if (!ticket) {
        finishWith(tr("Did not get an upload confirmation from Flickr."));
        return;
    }
    m_item.insert(QStringLiteral("fuflickr_ticket"), *ticket);
    status(tr("Waiting for upload confirmation..."));
    m_polling.start();
    m_poll.start();
}

void FUUploadWorker::checkTicket()
{
    if (m_request || m_waitingForLogin)
        return; // one check at a time
    if (m_polling.elapsed() > m_pollLimitMs) {
        finishWith(tr("Flickr did not confirm the upload within 30 minutes."));
        return;
    }
    withLogin(&FUUploadWorker::sendTicketCheck);
}

void FUUploadWorker::sendTicketCheck()
{
    sendSignedStep(
        QStringLiteral("flickr.photos.upload.checkTickets"),
        {{QStringLiteral("tickets"), m_item.value(QStringLiteral("fuflickr_ticket")).toString()}},
        10, &FUUploadWorker::ticketChecked);
}

void FUUploadWorker::ticketChecked(FUFlickrParser& reader)
{
    if (!reader.answerIsOk()) {
        if (signedOutBy(reader))
            return;
        // The check itself was refused: whether the photo is up is not known,
        // so this is no success, and the service's words say why.
        finishWith(tr("Flickr did not confirm the upload: %1").arg(reader.errorMessage()));
        return;
    }
    // Only our ticket counts; an answer without it drops it, as Flickr forgot it.
    const QString ours = m_item.value(QStringLiteral("fuflickr_ticket")).toString();
    std::optional<QVariantMap> ticket;
    for (const QVariantMap& each : reader.parseTicketResponse().value_or(QList<QVariantMap>()))
        if (each.value(QStringLiteral("id")).toString() == ours)
            ticket = each;
    if (!ticket || ticket->contains(QStringLiteral("invalid")) ||
        ticket->value(QStringLiteral("complete")).toString() == QLatin1String("2")) {
        finishWith(tr("Flickr did not accept the file for upload."));
        return;
    }
    if (!ticket->contains(QStringLiteral("photoid")))
        return; // still being processed: the next tick asks again
    m_poll.stop();
    m_item.insert(QStringLiteral("fuflickr_photoid"), ticket->value(QStringLiteral("photoid")));
    m_item.remove(QStringLiteral("fuflickr_ticket"));
    addToSet();
}

bool FUUploadWorker::signedOutBy(const FUFlickrParser& reader)
{
    if (!reader.loginRejected())
        return false;
    m_token.loginRejected();
    finishWith(m_token.errorString());
    return true;
}

QString FUUploadWorker::listName(const QString& preferenceKey, const QString& id) const
{
    const QVariantMap cached =
        m_preferences ? m_preferences->value(preferenceKey).toMap() : QVariantMap();
    for (auto it = cached.cbegin(); it != cached.cend(); ++it)
        if (it.value().toString() == id)
            return oneLine(it.key());
    return oneLine(id);
}

void FUUploadWorker::addToSet()
{
    const QString setId = m_item.value(QStringLiteral("fuflickr_setid")).toString();
    if (setId.isEmpty()) {
        addToGroup();
        return;
    }
    status(tr("Assigning to set..."));
    auto* sets = new FUFlickrSets(m_token, m_services, m_preferences, this);
    m_list = sets;
    connect(sets, &FUFlickrList::photoAdded, this,
            [this, sets, setId](bool ok, const QString& error) {
                sets->deleteLater();
                if (!ok)
                    m_notes << tr("Uploaded, but not added to the set “%1”: %2")
                                   .arg(listName(QStringLiteral("fuflickr_sets"), setId), error);
                addToGroup();
            });
    sets->addPhoto(m_item.value(QStringLiteral("fuflickr_photoid")).toString(), setId);
}

void FUUploadWorker::addToGroup()
{
    const QString groupId = m_item.value(QStringLiteral("fuflickr_groupid")).toString();
    if (groupId.isEmpty()) {
        fetchSizes();
        return;
    }
    status(tr("Assigning to group..."));
    auto* groups = new FUFlickrGroups(m_token, m_services, m_preferences, this);
    m_list = groups;
    connect(groups, &FUFlickrList::photoAdded, this,
            [this, groups, groupId](bool ok, const QString& error) {
                groups->deleteLater();
                if (!ok)
                    m_notes << tr("Uploaded, but not added to the group “%1”: %2")
                                   .arg(listName(QStringLiteral("fuflickr_groups"), groupId),
                                        error);
                fetchSizes();
            });
    groups->addPhoto(m_item.value(QStringLiteral("fuflickr_photoid")).toString(), groupId);
}

void FUUploadWorker::fetchSizes()
{
    status(tr("Retrieving info for photo..."));
    withLogin(&FUUploadWorker::sendSizesRequest);
}

void FUUploadWorker::sendSizesRequest()
{
    sendSignedStep(
        QStringLiteral("flickr.photos.getSizes"),
        {{QStringLiteral("photo_id"), m_item.value(QStringLiteral("fuflickr_photoid")).toString()}},
        60, &FUUploadWorker::sizesRead);
}

void FUUploadWorker::sizesRead(FUFlickrParser& reader)
{
    if (!reader.parseList(QStringLiteral("sizes"), QStringLiteral("size"))) {
        if (signedOutBy(reader))
            return;
        const QString said = reader.errorMessage();
        finishWith(said.isEmpty() ? tr("Could not retrieve image URL from Flickr")
                                  : tr("Could not retrieve image URL from Flickr: %1").arg(said));
        return;
    }
    const QVariantMap chosen = chooseSizes(reader.flickrResult(), m_item);
    if (chosen.isEmpty()) {
        finishWith(tr("Could not retrieve image URL from Flickr"));
        return;
    }
    m_item.insert(chosen);
    m_item.insert(
        QStringLiteral("source"),
        m_token.service()
            .photoPage(m_token.nsid(), m_item.value(QStringLiteral("fuflickr_photoid")).toString())
            .toString());
    succeed();
}

void FUUploadWorker::succeed()
{
    if (m_ended)
        return;
    m_ended = true;
    m_poll.stop();
    // The host keeps the last status line as the upload's outcome: what did
    // not go as asked goes there, all of it on one line.
    if (!m_notes.isEmpty())
        status(m_notes.join(QLatin1Char(' ')));
    if (m_callbacks.success)
        m_callbacks.success(m_item);
}

void FUUploadWorker::finishWith(const QString& error)
{
    if (m_ended)
        return;
    m_ended = true;
    m_waitingForLogin = false;
    m_poll.stop();
    if (m_request)
        m_request->cancel();
    if (m_callbacks.error)
        m_callbacks.error(error);
}

void FUUploadWorker::cancel()
{
    m_ended = true;
    m_waitingForLogin = false;
    m_poll.stop();
    if (m_request)
        m_request->cancel();
    if (m_list)
        m_list->cancel();
}
