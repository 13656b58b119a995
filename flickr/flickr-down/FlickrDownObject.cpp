#include "FlickrDownObject.h"

#include "FUFlickrREST.h"
#include "FUFlickrToken.h"
#include "FlickrDownLog.h"
#include "FlickrDownView.h"
#include "FlickrService.h"
#include "FlickrTagCompleter.h"
#include "MUPhotoView.h"
#include "PLUMETAddonHost.h"
#include "PLUMETHostServices.h"
#include "PLUMETPreferences.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

const QString widthKey = QStringLiteral("flickrdownw");
const QString heightKey = QStringLiteral("flickrdownh");
const QString segmentKey = QStringLiteral("fuflickr_curtype");
const QString sizeKey = QStringLiteral("flickrdown_size");
const QString addonKey = QStringLiteral("Flickr Helper");

const char* const cacheKeys[] = {nullptr, "fuflickr_contacts", "fuflickr_sets", "fuflickr_groups"};

MUPhotoView::Photos forGrid(const FUFlickrPhotos::Photos& photos)
{
    return MUPhotoView::Photos(photos.cbegin(), photos.cend());
}

} // namespace

FlickrDownObject::FlickrDownObject(FUFlickrToken& token, PLUMETHostServices* services,
                                   PLUMETPreferences* preferences, QObject* parent)
    : QObject(parent), m_token(token), m_services(services), m_preferences(preferences)
{
    m_history = FlickrTagCompleter::storedHistory(m_preferences);
    m_downloader = new FUFlickrPhotos(m_token, m_services, this);
    build();
    // The stored login is read from the keyring first: the panel opens on a
    // stream once it is known whether the user is signed in.
    connect(&m_token, &FUFlickrToken::changed, this, [this] {
        if (!m_opened && m_draft && m_token.state() != FUFlickrToken::State::Loading)
            openOnFirstSegment();
    });
}

FlickrDownObject::~FlickrDownObject()
{
    stopEverything();
}

void FlickrDownObject::build()
{
    m_view = std::make_unique<FlickrDownView>();
    FlickrDownView* view = m_view.get();
    if (m_preferences) {
        const QVariant width = m_preferences->value(widthKey);
        const QVariant height = m_preferences->value(heightKey);
        if (width.isValid() && height.isValid())
            view->setPreferredSize(QSize(width.toInt(), height.toInt())
                                       .expandedTo(minimumSize())
                                       .boundedTo(QSize(4000, 4000)));
    }
    refreshLists();
    new FlickrTagCompleter(view->tagBox(), [this] { return m_history; });
    MUPhotoView* grid = view->photoView();

    connect(view->segments(), &QButtonGroup::idClicked, this, [this](int segment) {
        if (m_preferences && m_token.isSignedIn())
            m_preferences->setValue(segmentKey, segment);
        typeSelect(segment);
    });
    connect(view->fetchButton(), &QPushButton::clicked, this, &FlickrDownObject::fetch);
    connect(view->tagBox(), &QLineEdit::returnPressed, this, &FlickrDownObject::fetch);
    connect(view->previousButton(), &QPushButton::clicked, this, &FlickrDownObject::previous);
    connect(view->nextButton(), &QPushButton::clicked, this, &FlickrDownObject::next);
    connect(view->insertButton(), &QPushButton::clicked, this, &FlickrDownObject::finishAddon);
    connect(view->cancelButton(), &QPushButton::clicked, this, &FlickrDownObject::cancelAddon);
    connect(grid, &MUPhotoView::hasSelectionChanged, this, &FlickrDownObject::updateInsertButton);
    connect(grid, &MUPhotoView::visibleRangeChanged, this, [this](int first, int last) {
        // Nothing is fetched while the sheet is away.
        if (m_draft)
            m_downloader->setVisibleRange(first, last);
    });
    connect(m_downloader, &FUFlickrPhotos::statusChanged, view->pageBox(), &QLabel::setText);
    connect(m_downloader, &FUFlickrPhotos::photosChanged, this, &FlickrDownObject::photosChanged);
    connect(m_downloader, &FUFlickrPhotos::imageArrived, grid, &MUPhotoView::photoChanged);
    connect(m_downloader, &FUFlickrPhotos::listLoaded, this, [this](int page, int pages) {
        Stream& stream = m_streams[size_t(m_current)];
        stream.page = page > 0 ? page : m_pendingPage;
        stream.pages = pages;
        stream.loaded = true;
        updatePaging();
    });
    connect(m_downloader, &FUFlickrPhotos::photosLoaded, this, &FlickrDownObject::photosLoaded);
    connect(m_downloader, &FUFlickrPhotos::photosFailed, this, &FlickrDownObject::photosFailed);
    updateInsertButton();
    updatePaging();
}

void FlickrDownObject::refreshLists()
{
    for (int segment = FlickrDownView::Contact; segment <= FlickrDownView::Group; ++segment)
        fillMenu(segment, QLatin1String(cacheKeys[segment]));
}

void FlickrDownObject::fillMenu(int segment, const QString& cacheKey)
{
    QComboBox* menu = segment == FlickrDownView::Contact ? m_view->contactBox()
                      : segment == FlickrDownView::Set   ? m_view->setBox()
                                                         : m_view->groupBox();
    const QString chosen = menu->currentText();
    const QVariantMap cached =
        m_preferences ? m_preferences->value(cacheKey).toMap() : QVariantMap();
    QStringList names = cached.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    const QSignalBlocker quiet(menu);
    menu->clear();
    menu->addItems(names); // a menu's items are plain text, whatever a name holds
    const int kept = menu->findText(chosen, Qt::MatchExactly);
    if (kept >= 0)
        menu->setCurrentIndex(kept);
}

QWidget* FlickrDownObject::view()
{
    return m_view.get();
}

void FlickrDownObject::addonRequested(PLUMETAddonHost* draft, const QString& selection,
                                      const QString& subaction)
{
    Q_UNUSED(selection);
    Q_UNUSED(subaction);
    m_draft = draft;
    // A login made or dropped in the uploader since counts from here on.
    m_token.reload();
    // Pictures are decoded for the screen the sheet shows on.
    const MUPhotoView* grid = m_view->photoView();
    m_downloader->setImageSize(QSize(int(grid->photoSize()), int(grid->photoSize())) *
                               m_view->devicePixelRatioF());
    if (!m_opened) {
        if (m_token.state() != FUFlickrToken::State::Loading)
            openOnFirstSegment();
        return;
    }
    // The streams are as they were left; what was still missing loads now.
    const auto [first, last] = m_view->photoView()->visibleRange();
    m_downloader->setVisibleRange(first, last);
    m_downloader->setPhotos(m_streams[size_t(m_current)].photos);
    updateInsertButton();
}

void FlickrDownObject::openOnFirstSegment()
{
    m_opened = true;
    int segment = FlickrDownView::Tags;
    if (m_token.isSignedIn()) {
        segment = m_preferences ? m_preferences->value(segmentKey).toInt() : 0;
        if (segment < 0 || segment >= FlickrDownView::segmentCount)
            segment = 0;
    }
    typeSelect(segment);
}

void FlickrDownObject::typeSelect(int segment)
{
    if (segment < 0 || segment >= FlickrDownView::segmentCount)
        return;
    ++m_downloadAsked;
    m_downloader->cancel();
    m_current = segment;
    m_view->segmentButton(segment)->setChecked(true);
    m_view->choosers()->setCurrentIndex(segment);
    m_view->fetchButton()->setVisible(segment != FlickrDownView::OwnPhotos);
    const Stream& stream = m_streams[size_t(segment)];
    m_view->photoView()->setPhotosArray(forGrid(stream.photos));
    setBusy(false);
    if (stream.loaded && !stream.photos.isEmpty())
        photosLoaded();
    else
        m_view->pageBox()->clear();
    updatePaging();
    updateInsertButton();
    if (m_draft) {
        const auto [first, last] = m_view->photoView()->visibleRange();
        m_downloader->setVisibleRange(first, last);
        m_downloader->setPhotos(stream.photos);
    }
    if (segment == FlickrDownView::OwnPhotos && stream.photos.isEmpty())
        download(segment, stream.page);
    else if (segment == FlickrDownView::Tags)
        m_view->tagBox()->setFocus();
}

void FlickrDownObject::fetch()
{
    if (m_current < 0)
        return;
    if (m_current == FlickrDownView::Tags) {
        bool grew = false;
        for (const QString& tag : tags())
            if (!m_history.contains(tag, Qt::CaseInsensitive)) {
                m_history << tag;
                grew = true;
            }
        if (grew && m_preferences)
            m_preferences->setValue(QLatin1String(FlickrTagCompleter::historyKey), m_history);
    }
    download(m_current, 1);
}

void FlickrDownObject::next()
{
    const Stream& stream = m_streams[size_t(m_current)];
    if (m_current < 0 || stream.page >= stream.pages)
        return; // past the last page there is nothing
    download(m_current, stream.page + 1);
}

void FlickrDownObject::previous()
{
    if (m_current < 0 || m_streams[size_t(m_current)].page <= 1)
        return;
    download(m_current, m_streams[size_t(m_current)].page - 1);
}

QStringList FlickrDownObject::tags() const
{
    return FlickrTagCompleter::tagsOf(m_view->tagBox()->text());
}

std::optional<FUFlickrPhotos::Request> FlickrDownObject::streamURL(int segment, int page)
{
    if (!m_token.service().hasApplicationKey()) {
        // Flickr answers nothing without the build's key: no authorization helps.
        m_view->pageBox()->setText(FlickrService::missingKeyMessage());
        return std::nullopt;
    }
    const QString perPageText = QString::number(perPage);
    const QString pageText = QString::number(page);
    const bool signedIn = m_token.isSignedIn();
    std::optional<FUFlickrPhotos::Request> request;
    const QString search = QStringLiteral("flickr.photos.search");
    if (segment == FlickrDownView::Tags) {
        const QString joined = tags().join(QLatin1Char(','));
        if (!joined.isEmpty() && signedIn)
            request = FUFlickrPhotos::Request{
                search, {{"per_page", perPageText}, {"page", pageText}, {"tags", joined}}};
        else if (!joined.isEmpty())
            request = FUFlickrPhotos::Request{
                search, {{"tags", joined}, {"per_page", perPageText}, {"page", pageText}}};
    } else if (signedIn && segment == FlickrDownView::OwnPhotos) {
        if (!m_token.nsid().isEmpty())
            request = FUFlickrPhotos::Request{
                search,
                {{"per_page", perPageText}, {"page", pageText}, {"user_id", m_token.nsid()}}};
    } else if (signedIn) {
        const QComboBox* menu = segment == FlickrDownView::Contact ? m_view->contactBox()
                                : segment == FlickrDownView::Set   ? m_view->setBox()
                                                                   : m_view->groupBox();
        const QVariantMap cached =
            m_preferences ? m_preferences->value(QLatin1String(cacheKeys[segment])).toMap()
                          : QVariantMap();
        const QString id = cached.value(menu->currentText()).toString();
        if (!id.isEmpty() && segment == FlickrDownView::Contact)
            request = FUFlickrPhotos::Request{
                search, {{"per_page", perPageText}, {"page", pageText}, {"user_id", id}}};
        else if (!id.isEmpty() && segment == FlickrDownView::Set)
            request = FUFlickrPhotos::Request{
                QStringLiteral("flickr.photosets.getPhotos"),
                {{"photoset_id", id}, {"per_page", perPageText}, {"page", pageText}},
                QStringLiteral("photoset")};
        else if (!id.isEmpty())
            request = FUFlickrPhotos::Request{
                QStringLiteral("flickr.groups.pools.getPhotos"),
                {{"group_id", id}, {"per_page", perPageText}, {"page", pageText}}};
    }
    if (!request && !signedIn) {
        m_view->pageBox()->setText(
            tr("Please authorize via Add-ons ▸ Add-on Settings… in the menu bar"));
        if (m_services)
            m_services->showSettings(addonKey);
    }
    return request;
}

void FlickrDownObject::download(int segment, int page)
{
    // What can be asked for depends on the login as it stands (the uploader
    // may have made or dropped one since), once the keyring has given it.
    const quint64 asked = ++m_downloadAsked;
    m_token.whenKnown(this, [this, segment, page, asked] {
        if (asked != m_downloadAsked || segment != m_current)
            return; // another stream, or the sheet gone, meanwhile
        const std::optional<FUFlickrPhotos::Request> request = streamURL(segment, page);
        // The page changes only with an answer; a download refused leaves it.
        if (request && m_downloader->downloadPhotos(request)) {
            m_pendingPage = page;
            setBusy(true);
        }
    });
}

void FlickrDownObject::photosChanged()
{
    if (m_current < 0)
        return;
    Stream& stream = m_streams[size_t(m_current)];
    stream.photos = m_downloader->photos();
    // A new list: the selection goes. Pictures arriving later keep it.
    m_view->photoView()->setPhotosArray(forGrid(stream.photos));
    if (stream.photos.isEmpty())
        stream.loaded = false;
    updatePaging();
}

void FlickrDownObject::photosLoaded()
{
    const int page = m_streams[size_t(m_current)].page;
    m_view->pageBox()->setText(
        tr("Photos %1 to %2").arg(perPage * page - (perPage - 1)).arg(perPage * page));
    setBusy(false);
    updatePaging();
}

void FlickrDownObject::photosFailed()
{
    m_view->pageBox()->setText(tr("Failed to get data from Flickr!"));
    setBusy(false);
    updatePaging();
}

void FlickrDownObject::setBusy(bool busy)
{
    m_view->busyIndicator()->setVisible(busy || isInserting());
    m_view->fetchButton()->setEnabled(!busy);
}

void FlickrDownObject::updatePaging()
{
    if (m_current < 0) {
        m_view->previousButton()->setEnabled(false);
        m_view->nextButton()->setEnabled(false);
        return;
    }
    const Stream& stream = m_streams[size_t(m_current)];
    m_view->previousButton()->setEnabled(stream.loaded && stream.page > 1);
    m_view->nextButton()->setEnabled(stream.loaded && stream.page < stream.pages);
}

void FlickrDownObject::updateInsertButton()
{
    m_view->insertButton()->setEnabled(m_view->photoView()->hasSelection() && !isInserting());
}

QString FlickrDownObject::markup(const QString& link, const QString& source, int width, int height,
                                 const QString& title)
{
    return QStringLiteral("<a href=\"%1\"><img src=\"%2\" height=\"%3\" width=\"%4\" "
                          "alt=\"%5\"/></a>")
        .arg(link.toHtmlEscaped(), source.toHtmlEscaped())
        .arg(height)
        .arg(width)
        .arg(title.toHtmlEscaped());
}

QSize FlickrDownObject::fallbackSize(int chosenSize, const QSize& gridPicture)
{
    const bool known = gridPicture.isValid() && !gridPicture.isEmpty();
    const bool portrait = known && gridPicture.width() < gridPicture.height();
    switch (chosenSize) {
    case PhotoItem::Thumbnail:
        return portrait ? QSize(75, 100) : QSize(100, 75);
    case PhotoItem::Medium:
        return portrait ? QSize(375, 500) : QSize(500, 375);
    default:
        // The small picture is the one the grid loaded; without it, its usual box.
        return known ? gridPicture : QSize(240, 180);
    }
}

void FlickrDownObject::finishAddon()
{
    if (isInserting())
        return;
    const QVariant stored = m_preferences ? m_preferences->value(sizeKey) : QVariant();
    const int size = stored.isValid() ? stored.toInt() : int(PhotoItem::Small);
    const int index = m_view->photoView()->selectedPhotoIndex();
    const FUFlickrPhotos::Photos photos = m_downloader->photos();
    m_downloader->cancel();
    if (index < 0 || index >= photos.size()) {
        finish(QString());
        return;
    }
    const std::shared_ptr<PhotoItem> item = photos[index];
    FUFlickrREST::Callbacks callbacks;
    callbacks.finished = [this, item, size](FUFlickrREST* request) {
        insertAnswered(request, item, size);
    };
    callbacks.failed = [this, item, size](FUFlickrREST* request,
                                          const std::optional<QString>& error) {
        request->deleteLater();
        if (request != m_insert)
            return;
        m_insert = nullptr;
        if (!error)
            return; // Cancel: nothing goes into the draft
        qCWarning(lcFlickrDown) << "the picture to insert failed:" << *error;
        insertWithSize(item, size, fallbackSize(size, item->sourceSize()));
    };
    m_insert = FUFlickrREST::start(m_services ? m_services->networkAccess() : nullptr,
                                   FUFlickrREST::Form::Image,
                                   item->constructImageURL(size, m_token.service()), {}, 30, {},
                                   nullptr, std::move(callbacks), this);
    if (!m_insert) {
        insertWithSize(item, size, fallbackSize(size, item->sourceSize()));
        return;
    }
    m_view->pageBox()->setText(tr("Loading the picture to insert..."));
    setBusy(true);
    updateInsertButton();
}

void FlickrDownObject::insertAnswered(FUFlickrREST* request, const std::shared_ptr<PhotoItem>& item,
                                      int size)
{
    request->deleteLater();
    if (request != m_insert)
        return;
    m_insert = nullptr;
    QByteArray bytes = request->restData();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the size is wanted: the header says it without decoding the picture.
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    const QSize pixels = request->httpStatus() == 200 ? reader.size() : QSize();
    if (!pixels.isValid() || pixels.isEmpty()) {
        qCWarning(lcFlickrDown) << "the picture to insert could not be read; HTTP"
                                << request->httpStatus();
        insertWithSize(item, size, fallbackSize(size, item->sourceSize()));
        return;
    }
    insertWithSize(item, size, pixels);
}

void FlickrDownObject::insertWithSize(const std::shared_ptr<PhotoItem>& item, int size,
                                      const QSize& pixels)
{
    const FlickrService& service = m_token.service();
    finish(markup(item->photoPage(service).toString(QUrl::FullyEncoded),
                  item->constructImageURL(size, service).toString(QUrl::FullyEncoded),
                  pixels.width(), pixels.height(), item->title()));
}

void FlickrDownObject::cancelAddon()
{
    finish(QString());
}

void FlickrDownObject::finish(const QString& html)
{
    stopEverything();
    setBusy(false);
    updateInsertButton();
    keepSize();
    PLUMETAddonHost* draft = std::exchange(m_draft, nullptr);
    if (draft)
        draft->addonFinished(html);
}

void FlickrDownObject::stopEverything()
{
    ++m_downloadAsked;
    m_downloader->cancel();
    if (m_insert) {
        FUFlickrREST* insert = m_insert;
        m_insert = nullptr;
        insert->cancel();
    }
}

void FlickrDownObject::keepSize()
{
    // However the sheet went (Insert, Cancel, Escape, its close button), the
    // size it was left at.
    const QSize size = m_view ? m_view->keptSize() : QSize();
    if (!m_preferences || !size.isValid() || size.isEmpty())
        return;
    m_preferences->setValue(widthKey, size.width());
    m_preferences->setValue(heightKey, size.height());
}

void FlickrDownObject::sheetClosed(PLUMETAddonHost* draft)
{
    Q_UNUSED(draft);
    keepSize();
    m_draft = nullptr;
    stopEverything();
    setBusy(false);
    updateInsertButton();
}

void FlickrDownObject::willDispose(PLUMETAddonHost* draft)
{
    sheetClosed(draft);
    disconnect(&m_token, nullptr, this, nullptr);
}
