#include "RVTagToolArrayController.h"

#include "Localization.h"
#include "NotificationCenter.h"
#include "RVTagButtonCell.h"
#include "RVTagButtonView.h"
#include "RVTagTool.h"
#include "SourceEditorNotifications.h"
#include "TagEditCommand.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QPalette>
#include <QUndoStack>
#include <algorithm>

namespace {

const char Table[] = "RVTagToolArrayController";

QList<int> rowsFrom(const QMimeData* data)
{
    QList<int> rows;
    QByteArray bytes = data->data(QString::fromLatin1(RVTagToolArrayController::ReorderMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in >> rows;
    return in.status() == QDataStream::Ok ? rows : QList<int>();
}

} // namespace

RVTagToolArrayController::RVTagToolArrayController(RVTagTool& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_undo(new QUndoStack(this))
{
    connect(&store, &RVTagTool::customTagsChanged, this, [this] {
        if (!m_settingList)
            reload();
    });
    reload();
}

RVTagToolArrayController::~RVTagToolArrayController() = default;

void RVTagToolArrayController::reload()
{
    beginResetModel();
    for (const RVTagPtr& tag : std::as_const(m_tags))
        disconnect(tag.get(), nullptr, this, nullptr);
    m_tags = m_store.customTags();
    for (const RVTagPtr& tag : std::as_const(m_tags)) {
        RVTag* changed = tag.get();
        connect(changed, &ModelRecord::valueChanged, this, [this, changed] {
            const int row = rowOf(changed);
            if (row >= 0)
                emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        });
    }
    endResetModel();
}

int RVTagToolArrayController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tags.size());
}

int RVTagToolArrayController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

RVTagPtr RVTagToolArrayController::tagAt(int row) const
{
    return row >= 0 && row < m_tags.size() ? m_tags.at(row) : nullptr;
}

int RVTagToolArrayController::rowOf(const RVTag* tag) const
{
    for (int row = 0; row < m_tags.size(); ++row) {
        if (m_tags.at(row).get() == tag)
            return row;
    }
    return -1;
}

QString RVTagToolArrayController::titleForTagAtIndex(int index) const
{
    const RVTagPtr tag = tagAt(index);
    return tag ? tag->title() : QStringLiteral("<oops>");
}

QVariant RVTagToolArrayController::field(const RVTag& tag, int column)
{
    switch (column) {
    case IconColumn:
        return RVTagButtonCell::labelFor(tag.icon());
    case TitleColumn:
        return tag.title();
    case ElementColumn:
        return tag.openTag();
    case CloseTagColumn:
        return tag.closeTag();
    case StyleColumn:
        return tag.style();
    case ContentsColumn:
        return tag.contents();
    case CustomOpenColumn:
        return tag.customOpen();
    case CustomCloseColumn:
        return tag.customClose();
    case CustomColumn:
        return tag.custom();
    case ShortcutColumn:
        return tag.shortcut();
    case IconTextColumn:
        return tag.icon();
    default:
        return {};
    }
}

QVariant RVTagToolArrayController::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const RVTag& tag = *m_tags.at(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == IconColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (index.column() == TitleColumn && (role == Qt::ToolTipRole || role == Qt::DisplayRole)) {
        // A shortcut left unbound is marked in the list, its reason in the tip.
        const QString conflict = m_store.shortcutConflict(tag);
        if (role == Qt::ToolTipRole)
            return conflict.isEmpty() ? QVariant() : QVariant(conflict);
        return conflict.isEmpty() ? tag.title() : tag.title() + QStringLiteral("  ⚠");
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (role == Qt::EditRole && index.column() == IconColumn)
        return tag.icon();
    return field(tag, index.column());
}

QVariant RVTagToolArrayController::headerData(int section, Qt::Orientation orientation,
                                              int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == IconColumn    ? localized("RVTagTool", "Icon")
           : section == TitleColumn ? localized("RVTagTool", "Title")
                                    : QVariant();
}

Qt::ItemFlags RVTagToolArrayController::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

bool RVTagToolArrayController::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const RVTagPtr tag = m_tags.at(index.row());
    const int column = index.column() == IconColumn ? int(IconTextColumn) : index.column();
    const QVariant before = field(*tag, column);
    if (before == value || (before.toString() == value.toString() && column != CloseTagColumn &&
                            column != CustomColumn))
        return true;
    const std::weak_ptr<RVTag> held = tag;
    m_undo->push(new TagEditCommand(
        localized(Table, "Edit Tag"),
        [this, held, column, value] {
            if (const RVTagPtr t = held.lock())
                setField(t, column, value);
        },
        [this, held, column, before] {
            if (const RVTagPtr t = held.lock())
                setField(t, column, before);
        }));
    return true;
}

void RVTagToolArrayController::setField(const RVTagPtr& tag, int column, const QVariant& value)
{
    const QString text = value.toString();
    switch (column) {
    case TitleColumn:
        tag->setTitle(text);
        break;
    case ElementColumn:
        tag->setOpenTag(text);
        break;
    case CloseTagColumn:
        tag->setCloseTag(value.toBool());
        break;
    case StyleColumn:
        tag->setStyle(text);
        break;
    case ContentsColumn:
        tag->setContents(text);
        break;
    case CustomOpenColumn:
        tag->setCustomOpen(text);
        break;
    case CustomCloseColumn:
        tag->setCustomClose(text);
        break;
    case CustomColumn:
        tag->setCustom(value.toBool());
        break;
    case ShortcutColumn:
        tag->setShortcut(text);
        break;
    case IconTextColumn:
    case IconColumn:
        tag->setIcon(text);
        break;
    default:
        return;
    }
    changed();
}

void RVTagToolArrayController::changed()
{
    NotificationCenter::sharedInstance().post(SourceEditorNotifications::reorderTagButtons,
                                              &m_store);
    m_store.rebuildMenu();
}

void RVTagToolArrayController::setList(const QList<RVTagPtr>& tags, int selectFirst,
                                       int selectCount)
{
    m_settingList = true;
    m_store.setCustomTags(tags);
    m_settingList = false;
    reload();
    changed();
    emit selectRows(selectFirst, selectCount);
}

int RVTagToolArrayController::addTag(int row)
{
    const QList<RVTagPtr> before = m_tags;
    QList<RVTagPtr> after = m_tags;
    const int at = row < 0 || row >= after.size() ? int(after.size()) : row + 1;
    after.insert(at, RVTag::create());
    const int previous = std::clamp(row, -1, int(before.size()) - 1);
    m_undo->push(new TagEditCommand(
        localized(Table, "Add Tag"), [this, after, at] { setList(after, at, 1); },
        [this, before, previous] { setList(before, previous, previous < 0 ? 0 : 1); }));
    return at;
}

void RVTagToolArrayController::removeTags(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || row >= m_tags.size(); });
    if (rows.isEmpty())
        return;
    const QList<RVTagPtr> before = m_tags;
    QList<RVTagPtr> after = m_tags;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        after.removeAt(*it);
    const int first = rows.first();
    const int count = int(rows.size());
    const int next = std::min(first, int(after.size()) - 1);
    m_undo->push(new TagEditCommand(
        localized(Table, "Remove Tag"),
        [this, after, next] { setList(after, next, next < 0 ? 0 : 1); },
        [this, before, first, count] { setList(before, first, count); }));
}

QList<RVTagPtr> RVTagToolArrayController::movedList(QList<RVTagPtr> list, QList<int> rows,
                                                    int dropRow)
{
    std::sort(rows.begin(), rows.end());
    int insert = std::clamp(dropRow, 0, int(list.size()));
    int offset = 0;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        int taken = *it;
        if (taken < insert) {
            --insert;
        } else {
            taken += offset;
            ++offset;
        }
        if (taken < 0 || taken >= list.size())
            continue;
        const RVTagPtr moved = list.takeAt(taken);
        list.insert(std::clamp(insert, 0, int(list.size())), moved);
    }
    return list;
}

int RVTagToolArrayController::moveTags(QList<int> rows, int dropRow)
{
    rows.removeIf([this](int row) { return row < 0 || row >= m_tags.size(); });
    if (rows.isEmpty())
        return -1;
    dropRow = std::max(dropRow, 0);
    const int above = int(
        std::count_if(rows.cbegin(), rows.cend(), [dropRow](int row) { return row < dropRow; }));
    const int first = dropRow - above;
    const int count = int(rows.size());
    const QList<RVTagPtr> before = m_tags;
    const QList<RVTagPtr> after = movedList(m_tags, rows, dropRow);
    if (after == before)
        return first;
    std::sort(rows.begin(), rows.end());
    const int firstBefore = rows.first();
    m_undo->push(new TagEditCommand(
        localized(Table, "Move Tag"), [this, after, first, count] { setList(after, first, count); },
        [this, before, firstBefore, count] { setList(before, firstBefore, count); }));
    return first;
}

void RVTagToolArrayController::reorderTags(const QList<RVTagPtr>& tags)
{
    const QList<RVTagPtr> before = m_tags;
    if (tags == before || tags.size() != before.size())
        return;
    m_undo->push(new TagEditCommand(
        localized(Table, "Move Tag"), [this, tags] { setList(tags, -1, 0); },
        [this, before] { setList(before, -1, 0); }));
}

QStringList RVTagToolArrayController::mimeTypes() const
{
    return {QString::fromLatin1(ReorderMimeType)};
}

QMimeData* RVTagToolArrayController::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << rows;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ReorderMimeType), bytes);
    return data;
}

bool RVTagToolArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction action, int,
                                               int, const QModelIndex&) const
{
    return action == Qt::MoveAction && data &&
           data->hasFormat(QString::fromLatin1(ReorderMimeType));
}

bool RVTagToolArrayController::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                            int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // A drop on a row lands above it; past the rows, at the end.
    int dropRow = row >= 0 ? row : parent.isValid() ? parent.row() : int(m_tags.size());
    moveTags(rowsFrom(data), std::max(dropRow, 0));
    // The move is ours: the view must not remove the dragged rows itself.
    return false;
}

RVTagButtonView* RVTagToolArrayController::buttonView(QWidget* parent)
{
    auto* bar = new RVTagButtonView(parent);
    bar->followStore(&m_store);
    const QPointer<RVTagToolArrayController> self(this);
    bar->setReorderHandler([self](const QList<RVTagPtr>& tags) {
        if (self)
            self->reorderTags(tags);
    });
    return bar;
}
