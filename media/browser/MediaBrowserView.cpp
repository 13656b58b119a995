#include "MediaBrowserView.h"

#include "MediaCellDelegate.h"
#include "MediaFolderModel.h"
#include "MediaThumbnailer.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace {

// The folder chosen instead of a kind's user folder.
QString rootKey(MediaLibraryModel::Kind kind)
{
    switch (kind) {
    case MediaLibraryModel::Kind::Audio:
        return QStringLiteral("media_root_audio");
    case MediaLibraryModel::Kind::Movies:
        return QStringLiteral("media_root_movies");
    case MediaLibraryModel::Kind::Photos:
        break;
    }
    return QStringLiteral("media_root_photos");
}

QString kindFolderName(MediaLibraryModel::Kind kind)
{
    switch (kind) {
    case MediaLibraryModel::Kind::Audio:
        return QObject::tr("Music");
    case MediaLibraryModel::Kind::Movies:
        return QObject::tr("Videos");
    case MediaLibraryModel::Kind::Photos:
        break;
    }
    return QObject::tr("Pictures");
}

} // namespace

MediaBrowserView::MediaBrowserView(QWidget* parent, UserDefaults* defaults)
    : QWidget(parent), m_defaults(defaults ? *defaults : UserDefaults::sharedInstance()),
      m_model(new MediaLibraryModel(this)), m_thumbnails(new MediaThumbnailer(this)),
      m_folderModel(new MediaFolderModel(this)),
      m_delegate(new MediaCellDelegate(*m_thumbnails, this)), m_folders(new QTreeView),
      m_grid(new QListView), m_pages(new QStackedWidget), m_empty(new QWidget),
      m_emptyText(new QLabel), m_addFolder(new QPushButton(tr("Add Folder…")))
{
    m_folders->setObjectName(QStringLiteral("mediaFolders"));
    m_folders->setModel(m_folderModel);
    m_folders->setHeaderHidden(true);
    m_folders->setUniformRowHeights(true);

    m_grid->setObjectName(QStringLiteral("mediaGrid"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    m_grid->setGridSize(MediaCellDelegate::cellSize(fontMetrics()));
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setDragEnabled(true);
    m_grid->setDragDropMode(QAbstractItemView::DragOnly);
    m_grid->setDefaultDropAction(Qt::CopyAction);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->verticalScrollBar()->setSingleStep(24);

    m_empty->setObjectName(QStringLiteral("mediaEmptyState"));
    m_emptyText->setObjectName(QStringLiteral("mediaEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_addFolder->setObjectName(QStringLiteral("addMediaFolder"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addWidget(m_addFolder, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();

    m_pages->addWidget(m_grid);
    m_pages->addWidget(m_empty);
    auto* splitter = new QSplitter;
    splitter->addWidget(m_folders);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 600});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(m_addFolder, &QPushButton::clicked, this, &MediaBrowserView::chooseFolder);
    connect(&m_rootWatch, &QFileSystemWatcher::directoryChanged, this,
            &MediaBrowserView::rootFolderChanged);
    connect(m_folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString path = m_folderModel->pathOf(current);
                if (!path.isEmpty() && path != m_model->folder())
                    showFolder(path);
            });
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionDidChange(hasSelection()); });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { emit selectionDidChange(false); });

    // Thumbnails for what comes into sight, asked once a turn.
    m_thumbnailTurn.setSingleShot(true);
    m_thumbnailTurn.setInterval(0);
    connect(&m_thumbnailTurn, &QTimer::timeout, this, &MediaBrowserView::askForThumbnails);
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MediaBrowserView::scheduleThumbnails);
    connect(m_model, &MediaLibraryModel::listed, this, &MediaBrowserView::scheduleThumbnails);
    // While a folder is being listed its rows arrive in batches and then
    // change places: a scroll bar then would grow with each batch, drawn
    // anew each time, and scrolling would lose its place. It comes once all
    // rows stand in order; the first screen shows meanwhile.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); });
    connect(m_model, &MediaLibraryModel::listed, this, [this] {
        m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The side bar's folder opens once the grid's folder is listed:
        // its folders' rows come after the grid's first screen.
        if (std::exchange(m_openRootWhenListed, false))
            m_folders->expand(m_folderModel->rootIndex());
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &MediaBrowserView::scheduleThumbnails);

    const auto shown = [this](const QString& path) {
        m_model->setThumbnailState(path, MediaLibraryModel::Thumbnail::Shown);
    };
    connect(m_thumbnails, &MediaThumbnailer::thumbnailReady, this,
            [this, shown](const QString& path, const QString& caption) {
                shown(path);
                if (!caption.isEmpty())
                    m_model->setCaption(path, caption);
            });
    connect(m_thumbnails, &MediaThumbnailer::thumbnailFailed, this,
            [this](const QString& path, const QString& caption) {
                m_model->setThumbnailState(path, MediaLibraryModel::Thumbnail::Failed);
                if (!caption.isEmpty())
                    m_model->setCaption(path, caption);
            });
    connect(m_thumbnails, &MediaThumbnailer::posterWanted, this,
            &MediaBrowserView::requestImageForMovieFile);
}

MediaBrowserView::~MediaBrowserView() = default;

void MediaBrowserView::displayAudioBrowser()
{
    display(MediaLibraryModel::Kind::Audio);
}

void MediaBrowserView::displayImageBrowser()
{
    display(MediaLibraryModel::Kind::Photos);
}

void MediaBrowserView::displayMovieBrowser()
{
    display(MediaLibraryModel::Kind::Movies);
}

QString MediaBrowserView::rootFolder(MediaLibraryModel::Kind kind) const
{
    const QString chosen = m_defaults.string(rootKey(kind));
    return chosen.isEmpty() ? MediaLibraryModel::defaultRoot(kind) : chosen;
}

void MediaBrowserView::display(MediaLibraryModel::Kind kind)
{
    const QString root = QDir::cleanPath(rootFolder(kind));
    watchRoot(root);
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        m_emptyText->setText(tr("There is no %1 folder.").arg(kindFolderName(kind)));
        m_pages->setCurrentWidget(m_empty);
        m_folders->hide();
        m_openRootWhenListed = false;
        m_model->setFolder(QString(), kind);
        return;
    }
    m_pages->setCurrentWidget(m_grid);
    m_folders->show();
    m_folderModel->setRoot(root);
    m_openRootWhenListed = true;
    {
        const QSignalBlocker quiet(m_folders->selectionModel());
        m_folders->setCurrentIndex(m_folderModel->rootIndex());
    }
    m_model->setFolder(root, kind);
}

void MediaBrowserView::watchRoot(const QString& root)
{
    // The folder above the root says when the root comes or goes (a
    // Pictures folder made while the browser is open, say).
    const QStringList watched = m_rootWatch.directories();
    if (!watched.isEmpty())
        m_rootWatch.removePaths(watched);
    m_rootShown = !root.isEmpty() && QFileInfo(root).isDir();
    const QString above = root.isEmpty() ? QString() : QFileInfo(root).absolutePath();
    if (!above.isEmpty() && above != root && QFileInfo(above).isDir())
        m_rootWatch.addPath(above);
}

void MediaBrowserView::rootFolderChanged()
{
    const QString root = QDir::cleanPath(rootFolder(m_model->kind()));
    if (!root.isEmpty() && QFileInfo(root).isDir() != m_rootShown)
        display(m_model->kind());
}

void MediaBrowserView::showFolder(const QString& folder)
{
    m_model->setFolder(folder, m_model->kind());
}

void MediaBrowserView::addFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    m_defaults.setValue(rootKey(m_model->kind()), QDir::cleanPath(folder));
    display(m_model->kind());
}

void MediaBrowserView::chooseFolder()
{
    auto* dialog = new QFileDialog(window(), tr("Add Folder"), QDir::homePath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &MediaBrowserView::addFolder);
    dialog->open();
}

QList<MediaBrowserView::Item> MediaBrowserView::selectedObjects() const
{
    QList<Item> items;
    const QModelIndexList selected = m_grid->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        Item item;
        item.path = index.data(MediaLibraryModel::PathRole).toString();
        item.name = index.data(Qt::DisplayRole).toString();
        item.caption = index.data(MediaLibraryModel::CaptionRole).toString();
        item.captionRead = m_model->hasCaption(index.row());
        item.kind = m_model->kind();
        items.append(item);
    }
    return items;
}

bool MediaBrowserView::hasSelection() const
{
    return m_grid->selectionModel()->hasSelection();
}

void MediaBrowserView::selectAll()
{
    m_grid->selectAll();
}

void MediaBrowserView::setImageForMovieFile(const QString& path, const QImage& poster)
{
    m_model->setThumbnailState(path, poster.isNull() ? MediaLibraryModel::Thumbnail::Failed
                                                     : MediaLibraryModel::Thumbnail::Shown);
}

void MediaBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleThumbnails();
}

void MediaBrowserView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleThumbnails();
}

void MediaBrowserView::scheduleThumbnails()
{
    if (!m_thumbnailTurn.isActive())
        m_thumbnailTurn.start();
}

QList<int> MediaBrowserView::wantedRows() const
{
    const int count = m_model->rowCount();
    if (count == 0)
        return {};
    const QRect area = m_grid->viewport()->rect();
    const QSize cell = m_grid->gridSize();
    const int columns = std::max(1, area.width() / std::max(1, cell.width()));
    const int rows = area.height() / std::max(1, cell.height()) + 2;
    // The first cell in sight: the grid is laid out row by row.
    QModelIndex first = m_grid->indexAt(QPoint(cell.width() / 2, cell.height() / 2));
    if (!first.isValid())
        first = m_grid->indexAt(QPoint(cell.width() / 2, 1));
    const int start = first.isValid() ? first.row() - first.row() % columns : 0;
    const int visible = columns * rows;
    QList<int> wanted;
    wanted.reserve(2 * visible);
    // In sight, then a screen ahead.
    for (int row = start; row < std::min(count, start + 2 * visible); ++row)
        wanted.append(row);
    return wanted;
}

void MediaBrowserView::askForThumbnails()
{
    // Rows still coming change places once all are in: what shows then is asked for.
    if (!isVisible() || m_model->isListing())
        return;
    QList<MediaThumbnailer::File> files;
    for (const int row : wantedRows()) {
        const QModelIndex index = m_model->index(row);
        files.append({index.data(MediaLibraryModel::PathRole).toString(), QDateTime(),
                      index.data(MediaLibraryModel::MimeTypeRole).toString(), m_model->kind()});
    }
    m_thumbnails->request(files);
}
