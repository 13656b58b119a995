#include "MediaLibraryModel.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>

MediaLibraryModel::MediaLibraryModel(QObject* parent) : QAbstractListModel(parent) {}

MediaLibraryModel::~MediaLibraryModel()
{
    if (m_cancel)
        m_cancel->store(true);
}

QString MediaLibraryModel::defaultRoot(Kind kind)
{
    switch (kind) {
    case Kind::Audio:
        return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case Kind::Movies:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case Kind::Photos:
        break;
    }
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool MediaLibraryModel::isOfKind(const QString& mimeType, Kind kind)
{
    switch (kind) {
    case Kind::Audio:
        return mimeType.startsWith(QLatin1String("audio/"));
    case Kind::Movies:
        return mimeType.startsWith(QLatin1String("video/"));
    case Kind::Photos:
        break;
    }
    return mimeType.startsWith(QLatin1String("image/"));
}

QList<MediaLibraryModel::Row> MediaLibraryModel::list(const QString& folder, Kind kind,
                                                      const std::atomic<bool>* cancelled)
{
    QList<Row> rows;
    if (folder.isEmpty())
        return rows;
    const QMimeDatabase types;
    // Files only, links followed to a file: a link that loops or leads
    // nowhere is no file and is left out.
    QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::Hidden);
    while (it.hasNext()) {
        if (cancelled && cancelled->load())
            return {};
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.fileName().startsWith(u'.'))
            continue;
        // By the name only: opening each file would cost a read of its head.
        const QString type =
            types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).name();
        if (!isOfKind(type, kind))
            continue;
        Row row;
        row.path = info.filePath();
        row.name = info.fileName();
        row.mimeType = type;
        row.modified = info.lastModified();
        rows.append(std::move(row));
    }
    // The user's order of letters; the C locale has none, and no numbers by value.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator natural(locale);
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.emplace_back(natural.sortKey(rows[i].name), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<Row> sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys)
        sorted.append(std::move(rows[key.second]));
    return sorted;
}

void MediaLibraryModel::setFolder(const QString& folder, Kind kind)
{
    if (m_cancel)
        m_cancel->store(true);
    beginResetModel();
    m_rows.clear();
    m_rowByPath.clear();
    m_folder = folder;
    m_kind = kind;
    endResetModel();
    const quint64 generation = ++m_generation;
    m_listing = true;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    auto* watcher = new QFutureWatcher<QList<Row>>(this);
    connect(watcher, &QFutureWatcher<QList<Row>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        receive(generation, watcher->result(), false);
    });
    watcher->setFuture(
        QtConcurrent::run([folder, kind, cancel] { return list(folder, kind, cancel.get()); }));
}

// A batch to a turn of the event loop: the window answers between them.
void MediaLibraryModel::receive(quint64 generation, QList<Row> rows, bool more)
{
    if (generation != m_generation)
        return;
    const qsizetype take =
        std::min<qsizetype>(rows.size(), m_rows.isEmpty() && !more ? FirstBatchSize : BatchSize);
    if (take > 0) {
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(take) - 1);
        for (qsizetype i = 0; i < take; ++i) {
            m_rowByPath.insert(rows[i].path, int(m_rows.size()));
            m_rows.append(std::move(rows[i]));
        }
        endInsertRows();
    }
    rows.remove(0, take);
    if (rows.isEmpty()) {
        m_listing = false;
        emit listed();
        return;
    }
    QTimer::singleShot(0, this, [this, generation, rest = std::move(rows)]() mutable {
        receive(generation, std::move(rest), true);
    });
}

int MediaLibraryModel::rowOf(const QString& path) const
{
    return m_rowByPath.value(path, -1);
}

QString MediaLibraryModel::pathAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].path : QString();
}

void MediaLibraryModel::setThumbnailState(const QString& path, Thumbnail state)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    m_rows[row].state = state;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DecorationRole, StateRole});
}

void MediaLibraryModel::setCaption(const QString& path, const QString& caption)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    m_rows[row].captionRead = true;
    if (m_rows[row].caption == caption)
        return;
    m_rows[row].caption = caption;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::ToolTipRole, CaptionRole});
}

bool MediaLibraryModel::hasCaption(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows[row].captionRead;
}

int MediaLibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MediaLibraryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case Qt::ToolTipRole:
        return row.caption.isEmpty() ? row.name : row.caption;
    case PathRole:
        return row.path;
    case CaptionRole:
        return row.caption;
    case StateRole:
        return int(row.state);
    case MimeTypeRole:
        return row.mimeType;
    case ModifiedRole:
        return row.modified;
    default:
        return {};
    }
}

Qt::ItemFlags MediaLibraryModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList MediaLibraryModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* MediaLibraryModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < m_rows.size())
            urls.append(QUrl::fromLocalFile(m_rows[index.row()].path));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions MediaLibraryModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
