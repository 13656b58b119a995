#include "URLAttributeModel.h"

#include "Localization.h"

#include <algorithm>

URLAttributeModel::URLAttributeModel(QObject* parent) : QAbstractTableModel(parent) {}

void URLAttributeModel::setLink(const RVURLPtr& link)
{
    beginResetModel();
    m_link = link;
    m_attributes = link ? link->attributes() : RVAttributeList();
    m_attributes.removeAll(nullptr);
    std::stable_sort(m_attributes.begin(), m_attributes.end(),
                     [](const RVAttributePtr& a, const RVAttributePtr& b) {
                         return a->tagAttribute().compare(b->tagAttribute(), Qt::CaseInsensitive) <
                                0;
                     });
    endResetModel();
}

void URLAttributeModel::store()
{
    if (m_link)
        m_link->setAttributes(m_attributes);
}

int URLAttributeModel::add()
{
    if (!m_link)
        return -1;
    beginInsertRows({}, 0, 0);
    m_attributes.prepend(RVAttribute::create(QString(), QString()));
    endInsertRows();
    store();
    return 0;
}

void URLAttributeModel::remove(int row)
{
    if (row < 0 || row >= m_attributes.size())
        return;
    beginRemoveRows({}, row, row);
    m_attributes.removeAt(row);
    endRemoveRows();
    store();
}

int URLAttributeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_attributes.size());
}

int URLAttributeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant URLAttributeModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const RVAttributePtr& attribute = m_attributes.at(index.row());
    return index.column() == NameColumn ? attribute->tagAttribute() : attribute->tagValue();
}

bool URLAttributeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole)
        return false;
    const RVAttributePtr& attribute = m_attributes.at(index.row());
    if (index.column() == NameColumn)
        attribute->setTagAttribute(value.toString().trimmed());
    else
        attribute->setTagValue(value.toString());
    emit dataChanged(index, index);
    store();
    return true;
}

Qt::ItemFlags URLAttributeModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant URLAttributeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? localized("RVURLTool", "Attribute")
                                 : localized("RVURLTool", "Value");
}
