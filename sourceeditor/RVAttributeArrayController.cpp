#include "RVAttributeArrayController.h"

#include "Localization.h"
#include "TagEditCommand.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPalette>
#include <QUndoStack>
#include <algorithm>

namespace {

const char Table[] = "RVTagToolArrayController";

} // namespace

RVAttributeArrayController::RVAttributeArrayController(QUndoStack* undo, QObject* parent)
    : QAbstractTableModel(parent), m_undo(undo)
{
}

void RVAttributeArrayController::setTag(const RVTagPtr& tag)
{
    if (m_tag)
        disconnect(m_tag.get(), nullptr, this, nullptr);
    m_tag = tag;
    if (m_tag) {
        connect(m_tag.get(), &ModelRecord::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String("attributes"))
                reload();
        });
    }
    reload();
}

void RVAttributeArrayController::reload()
{
    const int before = int(m_sorted.size());
    beginResetModel();
    m_sorted = m_tag ? m_tag->attributes() : RVAttributeList();
    std::stable_sort(
        m_sorted.begin(), m_sorted.end(), [](const RVAttributePtr& a, const RVAttributePtr& b) {
            return a->tagAttribute().compare(b->tagAttribute(), Qt::CaseInsensitive) < 0;
        });
    endResetModel();
    if (visibleRows(before) != visibleRows(int(m_sorted.size())) ||
        (before >= 6) != (m_sorted.size() >= 6))
        emit sizeChanged();
}

int RVAttributeArrayController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_sorted.size());
}

int RVAttributeArrayController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

RVAttributePtr RVAttributeArrayController::attributeAt(int row) const
{
    return row >= 0 && row < m_sorted.size() ? m_sorted.at(row) : nullptr;
}

QVariant RVAttributeArrayController::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const RVAttributePtr& attribute = m_sorted.at(index.row());
    if (role == Qt::ForegroundRole &&
        (attribute->tagAttribute().isEmpty() || attribute->tagValue().isEmpty()))
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role == Qt::ToolTipRole &&
        (attribute->tagAttribute().isEmpty() || attribute->tagValue().isEmpty()))
        return localized(Table, "Left out of the markup until it has a name and a value.");
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return index.column() == NameColumn ? attribute->tagAttribute() : attribute->tagValue();
}

bool RVAttributeArrayController::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const RVAttributePtr attribute = m_sorted.at(index.row());
    const bool name = index.column() == NameColumn;
    const QString before = name ? attribute->tagAttribute() : attribute->tagValue();
    const QString after = value.toString();
    if (before == after)
        return true;
    const auto set = [attribute, name](const QString& text) {
        if (name)
            attribute->setTagAttribute(text);
        else
            attribute->setTagValue(text);
    };
    m_undo->push(new TagEditCommand(
        localized(Table, "Edit Attribute"), [set, after] { set(after); },
        [set, before] { set(before); }));
    return true;
}

QVariant RVAttributeArrayController::headerData(int section, Qt::Orientation orientation,
                                                int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? localized(Table, "Attribute") : localized(Table, "Value");
}

Qt::ItemFlags RVAttributeArrayController::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

void RVAttributeArrayController::setList(const RVAttributeList& list)
{
    if (m_tag)
        m_tag->setAttributes(list);
}

int RVAttributeArrayController::add()
{
    if (!m_tag)
        return -1;
    const RVAttributeList before = m_tag->attributes();
    RVAttributeList after = before;
    after.prepend(std::make_shared<RVAttribute>());
    const std::weak_ptr<RVTag> held = m_tag;
    m_undo->push(new TagEditCommand(
        localized(Table, "Add Attribute"),
        [held, after] {
            if (const RVTagPtr tag = held.lock())
                tag->setAttributes(after);
        },
        [held, before] {
            if (const RVTagPtr tag = held.lock())
                tag->setAttributes(before);
        }));
    const auto found = std::find(m_sorted.cbegin(), m_sorted.cend(), after.first());
    return found == m_sorted.cend() ? 0 : int(found - m_sorted.cbegin());
}

void RVAttributeArrayController::remove(int row)
{
    const RVAttributePtr removed = attributeAt(row);
    if (!m_tag || !removed)
        return;
    const RVAttributeList before = m_tag->attributes();
    RVAttributeList after = before;
    after.removeAll(removed);
    const std::weak_ptr<RVTag> held = m_tag;
    m_undo->push(new TagEditCommand(
        localized(Table, "Remove Attribute"),
        [held, after] {
            if (const RVTagPtr tag = held.lock())
                tag->setAttributes(after);
        },
        [held, before] {
            if (const RVTagPtr tag = held.lock())
                tag->setAttributes(before);
        }));
}

int RVAttributeArrayController::visibleRows(int count)
{
    return std::clamp(count, 1, 5);
}

int RVAttributeArrayController::tableHeight(int count)
{
    return visibleRows(count) * RowHeight + 2;
}

void RVAttributeArrayController::adjustView(QAbstractScrollArea& table) const
{
    const int count = int(m_sorted.size());
    table.setVerticalScrollBarPolicy(count >= 6 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    table.setFixedHeight(tableHeight(count));
}
