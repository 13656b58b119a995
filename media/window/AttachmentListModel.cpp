#include "AttachmentListModel.h"

#include "Attachment.h"
#include "AttachmentController.h"
#include "Localization.h"
#include "PropertyList.h"
#include "ThumbnailMaker.h"

#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace {

const char Table[] = "AttsArrayController";

} // namespace

const QString AttachmentListModel::ItemMimeType = QStringLiteral("application/x-plumet-att-item");

AttachmentListModel::AttachmentListModel(AttachmentController& library, ThumbnailMaker* pictures,
                                         QObject* parent)
    : QAbstractTableModel(parent), m_library(&library), m_pictures(pictures),
      m_rows(library.attachments())
{
    connect(&library, &AttachmentController::attachmentsInserted, this,
            &AttachmentListModel::inserted);
    connect(&library, &AttachmentController::attachmentsRemoved, this,
            &AttachmentListModel::removed);
    if (pictures) {
        connect(pictures, &ThumbnailMaker::pictureReady, this, &AttachmentListModel::refreshKey);
    }
}

AttachmentListModel::~AttachmentListModel() = default;

void AttachmentListModel::inserted(int first, int last)
{
    const QList<AttachmentPtr>& now = m_library->attachments();
    if (first < 0 || last < first || last >= now.size() || first > m_rows.size())
        return;
    beginInsertRows({}, first, last);
    for (int row = first; row <= last; ++row)
        m_rows.insert(row, now.at(row));
    endInsertRows();
}

void AttachmentListModel::removed(int first, int last)
{
    if (first < 0 || last < first || last >= m_rows.size())
        return;
    beginRemoveRows({}, first, last);
    m_rows.remove(first, last - first + 1);
    endRemoveRows();
}

int AttachmentListModel::rowOf(const Attachment* attachment) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).get() == attachment)
            return row;
    }
    return -1;
}

void AttachmentListModel::refresh(int row)
{
    if (row >= 0 && row < m_rows.size())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void AttachmentListModel::refreshKey(const QString& key)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row)->uniqueID() == key)
            refresh(row);
    }
}

int AttachmentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AttachmentListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AttachmentListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AttachmentPtr& attachment = m_rows.at(index.row());
    if (role == AttachmentRole)
        return QVariant::fromValue(attachment);
    switch (index.column()) {
    case FileColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return role == Qt::DisplayRole ? attachment->fileName() : attachment->filePath();
        if (role == Qt::DecorationRole && m_pictures)
            return m_pictures->picture(*attachment);
        break;
    case KindColumn:
        if (role == Qt::DisplayRole)
            return attachment->fileKind();
        break;
    case SizeColumn:
        if (role == Qt::DisplayRole)
            return attachment->fileSize();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

QVariant AttachmentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case FileColumn:
        return localized(Table, "File");
    case KindColumn:
        return localized(Table, "Kind");
    case SizeColumn:
        return localized(Table, "Size");
    default:
        return {};
    }
}

Qt::ItemFlags AttachmentListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList AttachmentListModel::mimeTypes() const
{
    return {ItemMimeType, QStringLiteral("text/uri-list")};
}

QMimeData* AttachmentListModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < m_rows.size())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return nullptr;
    QVariantList keys;
    for (int row : std::as_const(rows))
        keys.append(m_rows.at(row)->uniqueID());
    const QByteArray payload = PropertyList::write(keys, PropertyList::Format::Binary);
    if (payload.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(ItemMimeType, payload);
    return data;
}

QStringList AttachmentListModel::keysOfPayload(const QMimeData* data)
{
    if (!data || !data->hasFormat(ItemMimeType))
        return {};
    const QVariant tree = PropertyList::read(data->data(ItemMimeType));
    if (tree.typeId() != QMetaType::QVariantList)
        return {};
    QStringList keys;
    for (const QVariant& key : tree.toList()) {
        if (key.typeId() == QMetaType::QString)
            keys.append(key.toString());
    }
    return keys;
}

QStringList AttachmentListModel::localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

bool AttachmentListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                          const QModelIndex&) const
{
    // Only file names are taken; our own rows dragged back are not.
    return m_dropFiles && (action == Qt::CopyAction || action == Qt::MoveAction) &&
           !data->hasFormat(ItemMimeType) && !localFiles(data).isEmpty();
}

bool AttachmentListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                       int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // A drop on a row goes above it; one below the rows goes after them.
    int at = row;
    if (at < 0 && parent.isValid())
        at = parent.row();
    if (at > m_rows.size())
        at = -1;
    m_dropFiles(localFiles(data), at);
    return true;
}
