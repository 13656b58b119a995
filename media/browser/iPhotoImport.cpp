#include "iPhotoImport.h"

#include "MediaBrowserLog.h"
#include "MediaBrowserView.h"
#include "MediaCaptions.h"
#include "MediaThumbnailer.h"
#include "UserDefaults.h"
#include "ViewHelpers.h"
#include "WindowPlacement.h"

#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

iPhotoImport* s_instance = nullptr;

const QString tabKey = QStringLiteral("media_tab");

enum Tab { AudioTab = 0, PhotosTab = 1, MoviesTab = 2 };

// The page "media_tab" names: 0 audio, 1 or none photos, 2 or more movies.
int tabOf(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return PhotosTab;
    const int value = stored.toInt();
    return value <= 0 ? AudioTab : value == 1 ? PhotosTab : MoviesTab;
}

struct Prepared {
    QList<EditorImportItem> items;
    QStringList gone;
};

// The items with their captions, read here when the browser has none yet.
Prepared prepare(const QList<MediaBrowserView::Item>& selected)
{
    Prepared prepared;
    for (const MediaBrowserView::Item& item : selected) {
        if (item.path.isEmpty()) {
            qCWarning(lcMediaBrowser) << "No image path available!";
            continue;
        }
        if (!QFileInfo(item.path).isFile()) {
            prepared.gone.append(item.name);
            continue;
        }
        QString caption = item.captionRead && !item.caption.isEmpty()
                              ? item.caption
                              : MediaCaptions::of(item.path, item.kind);
        if (caption.isEmpty())
            caption = QFileInfo(item.path).completeBaseName();
        prepared.items.append({item.path, caption});
    }
    return prepared;
}

} // namespace

iPhotoImport::iPhotoImport(QWidget* parent, UserDefaults* defaults)
    : QWidget(parent, Qt::Window),
      m_defaults(defaults ? *defaults : UserDefaults::sharedInstance()), m_tabs(new QTabBar),
      m_browser(new MediaBrowserView(nullptr, &m_defaults)), m_note(new QLabel),
      m_import(new QPushButton(tr("Import")))
{
    setObjectName(QStringLiteral("iPhotoImport"));
    setWindowTitle(tr("Import Media"));
    m_tabs->setObjectName(QStringLiteral("mediaTabs"));
    m_tabs->addTab(tr("Audio"));
    m_tabs->addTab(tr("Photos"));
    m_tabs->addTab(tr("Movies"));
    m_tabs->setExpanding(false);
    m_note->setObjectName(QStringLiteral("importNote"));
    m_note->setWordWrap(true);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setDefault(true);
    m_import->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_import->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(m_tabs);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_note, 1);
    bottom->addStretch();
    bottom->addWidget(m_import);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_browser, 1);
    layout->addLayout(bottom);
    resize(760, 520);
    WindowPlacement::remember(this, QStringLiteral("ImportMedia"));

    m_posterTimer.setSingleShot(true);
    connect(&m_posterTimer, &QTimer::timeout, this, &iPhotoImport::handleMovieImage);
    connect(m_browser, &MediaBrowserView::selectionDidChange, this,
            &iPhotoImport::mediaBrowserSelectionDidChange);
    connect(m_browser, &MediaBrowserView::requestImageForMovieFile, this,
            &iPhotoImport::requestImageForMovieFile);
    connect(m_browser->thumbnails(), &MediaThumbnailer::posterMade, this,
            &iPhotoImport::handleMovieImageDone);
    connect(m_import, &QPushButton::clicked, this, &iPhotoImport::import);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { changeTab(index); });

    changeTab(-1);
    validateImport();
}

iPhotoImport::~iPhotoImport()
{
    if (s_instance == this)
        s_instance = nullptr;
}

iPhotoImport& iPhotoImport::sharedInstance()
{
    if (!s_instance)
        s_instance = new iPhotoImport;
    return *s_instance;
}

bool iPhotoImport::instanceExists()
{
    return s_instance != nullptr;
}

void iPhotoImport::cleanUp()
{
    delete s_instance;
    s_instance = nullptr;
}

void iPhotoImport::setFrontDraft(FrontDraft frontDraft)
{
    m_frontDraft = std::move(frontDraft);
    validateImport();
}

void iPhotoImport::setDelegate(DraftEditor* editor)
{
    if (m_delegateWidget)
        disconnect(m_delegateWidget, nullptr, this, nullptr);
    m_delegate = editor;
    m_delegateWidget = editor ? DraftEditor::widgetOf(editor) : nullptr;
    if (!m_delegateWidget)
        m_delegate = nullptr;
    else
        connect(m_delegateWidget, &QObject::destroyed, this, &iPhotoImport::validateImport,
                Qt::QueuedConnection);
    validateImport();
}

DraftEditor* iPhotoImport::delegate() const
{
    return m_delegateWidget ? m_delegate : nullptr;
}

void iPhotoImport::showWindow()
{
    resumePosterPass();
    cutils::bringToFront(this);
    validateImport();
}

void iPhotoImport::changeTab(int tab)
{
    if (tab >= 0)
        m_defaults.setValue(tabKey, tab);
    const int shown = tabOf(m_defaults.value(tabKey));
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(shown);
    }
    switch (shown) {
    case AudioTab:
        m_browser->displayAudioBrowser();
        break;
    case MoviesTab:
        m_browser->displayMovieBrowser();
        break;
    default:
        m_browser->displayImageBrowser();
    }
    resumePosterPass();
}

void iPhotoImport::mediaBrowserSelectionDidChange(bool hasSelection)
{
    if (m_hasSelection != hasSelection) {
        m_hasSelection = hasSelection;
        emit hasSelectionChanged(hasSelection);
    }
    validateImport();
}

bool iPhotoImport::hasTarget() const
{
    return delegate() || (m_frontDraft.exists && m_frontDraft.exists());
}

void iPhotoImport::validateImport()
{
    const bool target = hasTarget();
    m_import->setEnabled(m_hasSelection && target && !m_importing);
    const QString note = target ? m_leftOut : tr("Open a draft to import into");
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void iPhotoImport::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        validateImport();
}

void iPhotoImport::import()
{
    const QList<MediaBrowserView::Item> selected = m_browser->selectedObjects();
    if (m_importing || selected.isEmpty() || !hasTarget())
        return;
    m_importing = true;
    validateImport();
    // Captions not read yet come from the files: off the GUI thread.
    auto* watcher = new QFutureWatcher<Prepared>(this);
    connect(watcher, &QFutureWatcher<Prepared>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Prepared prepared = watcher->result();
        handOver(prepared.items, prepared.gone);
    });
    watcher->setFuture(QtConcurrent::run(prepare, selected));
}

void iPhotoImport::handOver(const QList<EditorImportItem>& items, const QStringList& gone)
{
    m_importing = false;
    m_leftOut =
        gone.isEmpty()
            ? QString()
            : tr("No longer there, so not imported: %1").arg(QLocale().createSeparatedList(gone));
    DraftEditor* editor = delegate();
    // The front-most draft's editor serves this one import.
    if (!editor && !items.isEmpty() && m_frontDraft.exists && m_frontDraft.exists() &&
        m_frontDraft.bringForward)
        editor = m_frontDraft.bringForward();
    if (editor && !items.isEmpty()) {
        if (gone.isEmpty())
            hide();
        editor->addFromiPhoto(items);
        emit imported(items);
    }
    validateImport();
}

// --- posters ------------------------------------------------------------------------------

void iPhotoImport::setPosterPacing(std::chrono::milliseconds first, std::chrono::milliseconds next)
{
    m_firstPoster = first;
    m_nextPoster = next;
}

void iPhotoImport::requestImageForMovieFile(const QString& path)
{
    if (!m_movieQueue.contains(path) && path != m_posterFile)
        m_movieQueue.append(path);
    if (!m_busy) {
        m_busy = true;
        m_posterTimer.start(m_firstPoster);
    }
}

void iPhotoImport::resumePosterPass()
{
    if (m_busy || m_movieQueue.isEmpty())
        return;
    m_busy = true;
    m_posterTimer.start(m_firstPoster);
}

void iPhotoImport::handleMovieImage()
{
    // Only while the movies show; the queue waits for them otherwise.
    if (m_movieQueue.isEmpty() || m_tabs->currentIndex() != MoviesTab) {
        m_busy = false;
        return;
    }
    m_posterFile = m_movieQueue.takeFirst();
    m_browser->thumbnails()->makePoster(
        {m_posterFile, QDateTime(),
         QMimeDatabase().mimeTypeForFile(m_posterFile, QMimeDatabase::MatchExtension).name(),
         MediaLibraryModel::Kind::Movies});
}

void iPhotoImport::handleMovieImageDone(const QString& path, const QImage& poster)
{
    if (path != m_posterFile)
        return;
    m_posterFile.clear();
    m_browser->setImageForMovieFile(path, poster.height() > 0 ? poster : QImage());
    if (!m_movieQueue.isEmpty() && isVisible() && m_tabs->currentIndex() == MoviesTab) {
        m_posterTimer.start(m_nextPoster);
        return;
    }
    m_busy = false;
}
