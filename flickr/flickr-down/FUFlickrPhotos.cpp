#include "FUFlickrPhotos.h"

#include "FUFlickrParser.h"
#include "FUFlickrREST.h"
#include "FUFlickrToken.h"
#include "FlickrDownLog.h"
#include "FlickrSignedCall.h"
#include "PLUMETHostServices.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

FUFlickrPhotos::FUFlickrPhotos(FUFlickrToken& token, PLUMETHostServices* services, QObject* parent)
    : QObject(parent), m_token(token), m_services(services)
{
}

FUFlickrPhotos::~FUFlickrPhotos()
{
    cancel();
}

bool FUFlickrPhotos::downloadPhotos(const std::optional<Request>& request)
{
    if (!request)
        return false;
    if (m_list) {
        emit statusChanged(tr("A download is already in progress."));
        return false;
    }
    stopPictures();
    m_photos.clear();
    m_listDone = false;
    emit photosChanged();
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [this](FUFlickrREST* answered) { listAnswered(answered); };
    callbacks.failed = [this](FUFlickrREST* failed, const std::optional<QString>& error) {
        failed->deleteLater();
        if (failed != m_list)
            return;
        m_list = nullptr;
        if (error) {
            qCWarning(lcFlickrDown) << "the photo list failed:" << *error;
            fail();
        }
    };
    m_listElement = request->list;
    m_list = FlickrSignedCall::get(m_token, m_services, request->method, request->parameters,
                                   FUFlickrREST::Form::Xml, 30, std::move(callbacks), this);
    if (!m_list) {
        fail();
        return false;
    }
    emit statusChanged(tr("Downloading photos..."));
    return true;
}

void FUFlickrPhotos::fail()
{
    stopPictures();
    m_photos.clear();
    emit photosChanged();
    emit photosFailed();
}

void FUFlickrPhotos::listAnswered(FUFlickrREST* request)
{
    request->deleteLater();
    if (request != m_list)
        return;
    m_list = nullptr;
    FUFlickrParser reader(request->restData(), m_services, request->httpStatus());
    if (!reader.parseList(m_listElement, QStringLiteral("photo"))) {
        qCWarning(lcFlickrDown) << "the photo list could not be read:" << reader.errorMessage();
        if (reader.loginRejected())
            m_token.loginRejected();
        fail();
        return;
    }
    // A set's photos name no owner: the set does.
    QString owner = reader.listAttributes().value(QStringLiteral("owner")).toString();
    if (owner.isEmpty())
        owner = m_token.nsid();
    Photos photos;
    for (const QVariantMap& entry : reader.flickrResult()) {
        QString why;
        if (std::optional<PhotoItem> item = PhotoItem::fromListEntry(entry, owner, &why))
            photos.append(std::make_shared<PhotoItem>(std::move(*item)));
        else
            qCWarning(lcFlickrDown).noquote() << "skipped a photo of the list:" << why;
    }
    m_photos = photos;
    m_listDone = true;
    m_loadedSaid = false;
    const int page = reader.listAttributes().value(QStringLiteral("page")).toInt();
    const int pages = reader.listAttributes().value(QStringLiteral("pages")).toInt();
    emit listLoaded(page, pages);
    emit photosChanged();
    if (m_photos.isEmpty()) {
        m_loadedSaid = true;
        emit photosLoaded();
        return;
    }
    emit statusChanged(tr("Downloading image data..."));
    startPictures();
}

void FUFlickrPhotos::setPhotos(const Photos& photos)
{
    stopPictures();
    m_photos = photos;
    m_listDone = true;
    m_loadedSaid = false; // said again once the missing pictures are in
    startPictures();
}

void FUFlickrPhotos::setVisibleRange(int first, int last)
{
    m_visible = {first, last};
    startPictures();
}

void FUFlickrPhotos::cancel()
{
    if (m_list) {
        FUFlickrREST* list = m_list;
        m_list = nullptr;
        list->cancel();
    }
    stopPictures();
}

void FUFlickrPhotos::stopPictures()
{
    ++m_generation;
    const QList<FUFlickrREST*> running = m_running.keys();
    m_running.clear();
    m_decoding.clear();
    m_refused.clear();
    for (FUFlickrREST* request : running)
        request->cancel();
}

int FUFlickrPhotos::nextPicture() const
{
    const int count = int(m_photos.size());
    const auto wanted = [&](int index) {
        return index >= 0 && index < count && m_photos[index]->image().isNull() &&
               !m_refused.contains(index) && !m_decoding.contains(index) &&
               std::find(m_running.cbegin(), m_running.cend(), index) == m_running.cend();
    };
    // The visible ones, then a screen ahead, then the rest in order.
    const auto [first, last] = m_visible;
    if (first >= 0) {
        for (int i = first; i <= last; ++i)
            if (wanted(i))
                return i;
        for (int i = last + 1; i <= last + 1 + (last - first); ++i)
            if (wanted(i))
                return i;
    }
    for (int i = 0; i < count; ++i)
        if (wanted(i))
            return i;
    return -1;
}

void FUFlickrPhotos::startPictures()
{
    if (!m_listDone)
        return;
    while (m_running.size() < maximumRunning) {
        const int index = nextPicture();
        if (index < 0)
            break;
        const QUrl address =
            m_photos[index]->constructImageURL(PhotoItem::Small, m_token.service());
        FUFlickrREST::Callbacks callbacks;
        callbacks.finished = [this, index](FUFlickrREST* answered) {
            pictureAnswered(answered, index);
        };
        callbacks.failed = [this, index](FUFlickrREST* failed,
                                         const std::optional<QString>& error) {
            failed->deleteLater();
            if (!m_running.remove(failed))
                return;
            if (error)
                qCWarning(lcFlickrDown) << "the picture of photo" << index << "failed:" << *error;
            m_refused.insert(index);
            pictureEnded(index);
        };
        FUFlickrREST* request = FUFlickrREST::start(
            m_services ? m_services->networkAccess() : nullptr, FUFlickrREST::Form::Image, address,
            {}, 60, {}, nullptr, std::move(callbacks), this);
        if (!request) {
            m_refused.insert(index);
            continue;
        }
        request->setAnswerCap(imageCap);
        m_running.insert(request, index);
    }
    if (m_running.isEmpty() && m_decoding.isEmpty() && !m_list && m_listDone && !m_loadedSaid &&
        nextPicture() < 0 && !m_photos.isEmpty()) {
        m_loadedSaid = true;
        emit photosLoaded();
    }
}

FUFlickrPhotos::Decoded FUFlickrPhotos::decode(const QByteArray& bytes, const QSize& box)
{
    Decoded decoded;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Flickr's pictures are JPEGs: no other decoder sees what the service sent.
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        decoded.problem = QStringLiteral("not a JPEG picture");
        return decoded;
    }
    decoded.source = size;
    if (size.width() > box.width() || size.height() > box.height())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    decoded.image = reader.read();
    if (decoded.image.isNull())
        decoded.problem = reader.errorString();
    return decoded;
}

void FUFlickrPhotos::pictureAnswered(FUFlickrREST* request, int index)
{
    request->deleteLater();
    if (!m_running.remove(request))
        return;
    if (request->httpStatus() != 200) {
        qCWarning(lcFlickrDown) << "the picture of photo" << index << "was answered with HTTP"
                                << request->httpStatus();
        m_refused.insert(index);
        pictureEnded(index);
        return;
    }
    m_decoding.insert(index);
    auto* watcher = new QFutureWatcher<Decoded>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, index, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // another list by now
        m_decoding.remove(index);
        const Decoded decoded = watcher->result();
        if (decoded.image.isNull()) {
            qCWarning(lcFlickrDown).noquote()
                << "could not create image for photo at index" << index << "-" << decoded.problem;
            m_refused.insert(index);
        } else if (index < m_photos.size()) {
            m_photos[index]->setImage(decoded.image, decoded.source);
            emit imageArrived(index);
        }
        pictureEnded(index);
    });
    watcher->setFuture(
        QtConcurrent::run(&FUFlickrPhotos::decode, request->restData(), m_imageSize));
}

void FUFlickrPhotos::pictureEnded(int index)
{
    Q_UNUSED(index);
    startPictures();
}
