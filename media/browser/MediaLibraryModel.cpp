#include "MediaLibraryModel.h"

#include "WorkerFeed.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>

MediaLibraryModel::MediaLibraryModel(QObject* parent) : QAbstractListModel(parent) {}

MediaLibraryModel::~MediaLibraryModel()
{
    if (m_feed)
        m_feed->leave();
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

QList<MediaLibraryModel::Row>
MediaLibraryModel::list(const QString& folder, Kind kind, const std::atomic<bool>* cancelled,
                        const std::function<void(const QList<Row>& batch)>& batch)
{
    QList<Row> rows;
    if (folder.isEmpty())
        return rows;
    const QMimeDatabase types;
    // A folder's files share a few suffixes: each is looked up once.
    QHash<QString, QString> typeBySuffix;
    qsizetype delivered = 0;
    const auto deliver = [&](bool last) {
        const qsizetype wanted = delivered == 0 ? FirstBatchSize : BatchSize;
        if (batch && rows.size() > delivered && (last || rows.size() - delivered >= wanted)) {
            batch(rows.mid(delivered));
            delivered = rows.size();
        }
    };
    // Files only, links followed to a file: a link that loops or leads
    // nowhere is no file and is left out. The entries' types come with the
    // folder's listing; no file is opened.
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        if (cancelled && cancelled->load())
            return {};
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(u'.'))
            continue;
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString suffix = dot > 0 ? name.mid(dot + 1).toLower() : QString();
        auto known = typeBySuffix.constFind(suffix);
        if (known == typeBySuffix.cend() || suffix.isEmpty()) {
            // By the name only: opening each file would cost a read of its head.
            known = typeBySuffix.insert(
                suffix, types.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
        }
        if (!isOfKind(*known, kind))
            continue;
        rows.append({path, name, *known, {}, false, Thumbnail::Waiting});
        deliver(false);
    }
    deliver(true);
    return rows;
}

QList<int> MediaLibraryModel::naturalOrder(const QList<Row>& rows)
{
    // The user's order of letters; the C locale has none, and no numbers by value.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator natural(locale);
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        keys.emplace_back(natural.sortKey(rows[i].name), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<int> order;
    order.reserve(rows.size());
    for (const auto& key : keys)
        order.append(key.second);
    return order;
}

void MediaLibraryModel::setFolder(const QString& folder, Kind kind)
{
    if (m_feed)
        m_feed->leave();
    beginResetModel();
    m_rows.clear();
    m_rowByPath.clear();
    m_earlyStates.clear();
    m_folder = folder;
    m_kind = kind;
    endResetModel();
    const quint64 generation = ++m_generation;
    m_listing = true;
    auto feed = std::make_shared<Feed>(this);
    m_feed = feed;
    QThreadPool::globalInstance()->start([feed, folder, kind, generation] {
        const QList<Row> rows =
            list(folder, kind, &feed->left(), [&feed, generation](const QList<Row>& batch) {
                feed->post([batch, generation](MediaLibraryModel& model) {
                    model.receive(generation, batch);
                });
            });
        if (feed->left().load())
            return;
        const QList<int> order = naturalOrder(rows);
        feed->post(
            [order, generation](MediaLibraryModel& model) { model.reorder(generation, order); });
    });
}

void MediaLibraryModel::receive(quint64 generation, const QList<Row>& rows)
{
    if (generation != m_generation || rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (const Row& row : rows) {
        m_rowByPath.insert(row.path, int(m_rows.size()));
        m_rows.append(row);
        if (const auto early = m_earlyStates.constFind(row.path); early != m_earlyStates.cend()) {
            m_rows.last().state = *early;
            m_earlyStates.erase(early);
        }
    }
    endInsertRows();
}

// All rows are in: they take their natural order in one step.
void MediaLibraryModel::reorder(quint64 generation, const QList<int>& order)
{
    if (generation != m_generation)
        return;
    if (order.size() == m_rows.size()) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QList<int> newRowOf(m_rows.size());
        QList<Row> sorted;
        sorted.reserve(m_rows.size());
        for (int i = 0; i < order.size(); ++i) {
            newRowOf[order[i]] = i;
            sorted.append(std::move(m_rows[order[i]]));
        }
        m_rows = std::move(sorted);
        m_rowByPath.clear();
        for (int i = 0; i < m_rows.size(); ++i)
            m_rowByPath.insert(m_rows[i].path, i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(index.isValid() ? this->index(newRowOf.value(index.row(), index.row()))
                                         : QModelIndex());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    m_listing = false;
    m_earlyStates.clear();
    emit listed();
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
    if (row < 0) {
        // Its row may not have arrived yet: a poster can be done before.
        if (m_listing)
            m_earlyStates.insert(path, state);
        return;
    }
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
