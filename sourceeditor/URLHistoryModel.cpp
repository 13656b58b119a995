#include "URLHistoryModel.h"

#include "Localization.h"

URLHistoryModel::URLHistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void URLHistoryModel::setLinks(const QList<RVURLPtr>& links)
{
    beginResetModel();
    for (const RVURLPtr& link : std::as_const(m_links))
        disconnect(link.get(), nullptr, this, nullptr);
    m_links = links;
    for (const RVURLPtr& link : std::as_const(m_links))
        follow(link);
    endResetModel();
    emit addressesChanged();
    emit historyChanged();
}

void URLHistoryModel::append(const RVURLPtr& link)
{
    const int row = int(m_links.size());
    beginInsertRows({}, row, row);
    m_links.append(link);
    follow(link);
    endInsertRows();
    emit addressesChanged();
    emit historyChanged();
}

void URLHistoryModel::follow(const RVURLPtr& link)
{
    RVURL* changed = link.get();
    connect(changed, &ModelRecord::valueChanged, this, [this, changed](const QString& key) {
        if (key == QLatin1String("displayName"))
            return;
        for (int row = 0; row < m_links.size(); ++row) {
            if (m_links.at(row).get() == changed)
                emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
        if (key == QLatin1String("href"))
            emit addressesChanged();
        emit historyChanged();
    });
}

RVURLPtr URLHistoryModel::linkAt(int row) const
{
    return row >= 0 && row < m_links.size() ? m_links.at(row) : nullptr;
}

QStringList URLHistoryModel::addresses() const
{
    QStringList result;
    result.reserve(m_links.size());
    for (const RVURLPtr& link : m_links)
        result.append(link->href());
    return result;
}

int URLHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_links.size());
}

int URLHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant URLHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    const RVURLPtr& link = m_links.at(index.row());
    return index.column() == AddressColumn ? link->href() : link->title();
}

QVariant URLHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == AddressColumn ? localized("RVURLTool", "Address")
                                    : localized("RVURLTool", "Title");
}
