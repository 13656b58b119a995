#include "SortedFilterRows.h"

#include <algorithm>
#include <numeric>

namespace {

// More runs of rows than this change at once by moving every row (one
// layout change) instead of one insertion or removal a run: a view pays for
// each run with a pass over all its rows.
constexpr int MaxRuns = 16;

} // namespace

SortedFilterRows::SortedFilterRows(QObject* parent) : QAbstractProxyModel(parent) {}

SortedFilterRows::~SortedFilterRows() = default;

void SortedFilterRows::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        m_connections = {
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                    &SortedFilterRows::sourceAboutToBeReset),
            connect(source, &QAbstractItemModel::modelReset, this, &SortedFilterRows::sourceReset),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                    &SortedFilterRows::sourceAboutToBeReset),
            connect(source, &QAbstractItemModel::layoutChanged, this,
                    &SortedFilterRows::sourceReset),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    &SortedFilterRows::sourceRowsAboutToBeRemoved),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                    &SortedFilterRows::sourceRowsRemoved),
            connect(source, &QAbstractItemModel::rowsInserted, this,
                    &SortedFilterRows::sourceRowsInserted),
            connect(source, &QAbstractItemModel::dataChanged, this,
                    &SortedFilterRows::sourceDataChanged),
        };
    }
    rebuild();
    endResetModel();
}

// --- mapping --------------------------------------------------------------------------------

void SortedFilterRows::ensureProxyOf() const
{
    if (!m_proxyOfDirty)
        return;
    m_proxyOf.assign(m_accepted.size(), -1);
    for (int row = 0; row < int(m_rows.size()); ++row)
        m_proxyOf[size_t(m_rows[size_t(row)])] = row;
    m_proxyOfDirty = false;
}

int SortedFilterRows::sourceRow(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : -1;
}

int SortedFilterRows::rowOfSource(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= int(m_accepted.size()))
        return -1;
    ensureProxyOf();
    return m_proxyOf[size_t(sourceRow)];
}

bool SortedFilterRows::wasAccepted(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < int(m_accepted.size()) && m_accepted[size_t(sourceRow)];
}

QModelIndex SortedFilterRows::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !sourceModel())
        return {};
    const int source = sourceRow(proxy.row());
    return source < 0 ? QModelIndex() : sourceModel()->index(source, proxy.column());
}

QModelIndex SortedFilterRows::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || source.parent().isValid())
        return {};
    const int row = rowOfSource(source.row());
    return row < 0 ? QModelIndex() : createIndex(row, source.column());
}

QModelIndex SortedFilterRows::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= int(m_rows.size()) || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortedFilterRows::parent(const QModelIndex&) const
{
    return {};
}

int SortedFilterRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SortedFilterRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool SortedFilterRows::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_rows.empty();
}

QVariant SortedFilterRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    const int source = sourceRow(section);
    return source < 0 ? QVariant() : sourceModel()->headerData(source, orientation, role);
}

// --- order and filter -----------------------------------------------------------------------

bool SortedFilterRows::before(int left, int right) const
{
    const int order = compareRows(left, right);
    return order != 0 ? order < 0 : left < right;
}

std::vector<char> SortedFilterRows::acceptedRows() const
{
    const int count = sourceModel() ? sourceModel()->rowCount() : 0;
    std::vector<char> accepted(size_t(count), 0);
    for (int row = 0; row < count; ++row)
        accepted[size_t(row)] = acceptsRow(row);
    return accepted;
}

void SortedFilterRows::rebuildRows()
{
    m_rows.clear();
    for (const int row : m_order) {
        if (m_accepted[size_t(row)])
            m_rows.push_back(row);
    }
    m_proxyOfDirty = true;
}

void SortedFilterRows::rebuild()
{
    const int count = sourceModel() ? sourceModel()->rowCount() : 0;
    m_accepted.assign(size_t(count), 0);
    m_proxyOfDirty = true;
    m_rows.clear();
    sourceRowsShifted();
    m_accepted = acceptedRows();
    m_order.resize(size_t(count));
    std::iota(m_order.begin(), m_order.end(), 0);
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return before(a, b); });
    rebuildRows();
}

void SortedFilterRows::changePersistent(const QModelIndexList& from,
                                        const std::vector<int>& sourceRows)
{
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int row = rowOfSource(sourceRows[size_t(i)]);
        to.append(row < 0 ? QModelIndex() : createIndex(row, from[i].column()));
    }
    changePersistentIndexList(from, to);
}

void SortedFilterRows::relayout(const std::vector<char>& accepted, bool sort)
{
    emit layoutAboutToBeChanged({}, sort ? QAbstractItemModel::VerticalSortHint
                                         : QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(size_t(persistent.size()));
    for (const QModelIndex& index : persistent)
        sources.push_back(sourceRow(index.row()));
    m_accepted = accepted;
    if (sort)
        std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return before(a, b); });
    rebuildRows();
    changePersistent(persistent, sources);
    emit layoutChanged({}, sort ? QAbstractItemModel::VerticalSortHint
                                : QAbstractItemModel::NoLayoutChangeHint);
}

void SortedFilterRows::resort()
{
    if (!m_resetting)
        relayout(m_accepted, true);
}

void SortedFilterRows::refilter()
{
    if (m_resetting)
        return;
    const std::vector<char> accepted = acceptedRows();
    if (accepted.size() != m_accepted.size())
        return; // the source is changing; its signals bring the filter along
    // The runs of rows that go, in row order, and the runs that come.
    std::vector<std::pair<int, int>> going;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (accepted[size_t(m_rows[size_t(row)])])
            continue;
        if (!going.empty() && going.back().second == row - 1)
            going.back().second = row;
        else
            going.emplace_back(row, row);
    }
    int coming = 0;
    bool inRun = false;
    for (const int row : m_order) {
        if (accepted[size_t(row)] && !m_accepted[size_t(row)]) {
            coming += inRun ? 0 : 1;
            inRun = true;
        } else if (accepted[size_t(row)]) {
            inRun = false;
        }
    }
    if (going.empty() && coming == 0)
        return;
    if (int(going.size()) + coming > MaxRuns) {
        relayout(accepted, false);
        return;
    }
    for (auto run = going.crbegin(); run != going.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        for (int row = run->first; row <= run->second; ++row)
            m_accepted[size_t(m_rows[size_t(row)])] = 0;
        m_rows.erase(m_rows.begin() + run->first, m_rows.begin() + run->second + 1);
        m_proxyOfDirty = true;
        endRemoveRows();
    }
    std::vector<int> run;
    int at = 0, runStart = 0;
    const auto flush = [&] {
        if (run.empty())
            return;
        insertRun(runStart, run);
        run.clear();
    };
    for (const int row : m_order) {
        if (!accepted[size_t(row)])
            continue;
        if (!m_accepted[size_t(row)]) {
            if (run.empty())
                runStart = at;
            run.push_back(row);
        } else {
            flush();
        }
        ++at;
    }
    flush();
}

void SortedFilterRows::insertRowOrdered(int sourceRow)
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), sourceRow,
                                     [this](int a, int b) { return before(a, b); });
    const int row = int(at - m_rows.begin());
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, sourceRow);
    m_accepted[size_t(sourceRow)] = 1;
    m_proxyOfDirty = true;
    endInsertRows();
}

// --- following the source -------------------------------------------------------------------

void SortedFilterRows::sourceAboutToBeReset()
{
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void SortedFilterRows::sourceReset()
{
    if (!m_resetting)
        beginResetModel();
    rebuild();
    m_resetting = false;
    endResetModel();
}

void SortedFilterRows::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid() || m_resetting)
        return;
    std::vector<int> rows;
    for (int source = first; source <= last; ++source) {
        const int row = rowOfSource(source);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> runs;
    for (const int row : rows) {
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (int(runs.size()) > MaxRuns) {
        std::vector<char> accepted = m_accepted;
        std::fill(accepted.begin() + first, accepted.begin() + last + 1, 0);
        relayout(accepted, false);
    } else {
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            beginRemoveRows({}, run->first, run->second);
            for (int row = run->first; row <= run->second; ++row)
                m_accepted[size_t(m_rows[size_t(row)])] = 0;
            m_rows.erase(m_rows.begin() + run->first, m_rows.begin() + run->second + 1);
            m_proxyOfDirty = true;
            endRemoveRows();
        }
    }
    std::erase_if(m_order, [first, last](int row) { return row >= first && row <= last; });
}

void SortedFilterRows::sourceRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid() || m_resetting)
        return;
    const int count = last - first + 1;
    for (int& row : m_order) {
        if (row > last)
            row -= count;
    }
    for (int& row : m_rows) {
        if (row > last)
            row -= count;
    }
    m_accepted.erase(m_accepted.begin() + first, m_accepted.begin() + last + 1);
    m_proxyOfDirty = true;
    sourceRowsShifted();
}

void SortedFilterRows::sourceRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid() || m_resetting)
        return;
    const int count = last - first + 1;
    for (int& row : m_order) {
        if (row >= first)
            row += count;
    }
    for (int& row : m_rows) {
        if (row >= first)
            row += count;
    }
    m_accepted.insert(m_accepted.begin() + first, size_t(count), 0);
    m_proxyOfDirty = true;
    sourceRowsShifted();

    std::vector<int> added(static_cast<size_t>(count));
    std::iota(added.begin(), added.end(), first);
    const auto order = [this](int a, int b) { return before(a, b); };
    std::sort(added.begin(), added.end(), order);
    std::vector<int> merged;
    merged.reserve(m_order.size() + added.size());
    std::merge(m_order.begin(), m_order.end(), added.begin(), added.end(),
               std::back_inserter(merged), order);
    m_order = std::move(merged);

    std::vector<int> shown;
    for (const int row : added) {
        if (acceptsRow(row))
            shown.push_back(row);
    }
    // The new rows, in order, go in as runs of neighbours: a refresh that
    // brings a slice of older posts is one run at the end, whatever its size.
    std::vector<std::pair<int, std::vector<int>>> runs; // the row each starts at, its rows
    auto at = m_rows.begin();
    for (const int row : shown) {
        at = std::lower_bound(at, m_rows.end(), row, order);
        const int place = int(at - m_rows.begin());
        if (!runs.empty() && runs.back().first == place)
            runs.back().second.push_back(row);
        else
            runs.push_back({place, {row}});
    }
    if (int(runs.size()) > MaxRuns) {
        std::vector<char> accepted = m_accepted;
        for (const int row : shown)
            accepted[size_t(row)] = 1;
        relayout(accepted, false);
        return;
    }
    // Last run first, so that the places of the runs before it still hold.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run)
        insertRun(run->first, run->second);
}

void SortedFilterRows::insertRun(int place, const std::vector<int>& sourceRows)
{
    beginInsertRows({}, place, place + int(sourceRows.size()) - 1);
    m_rows.insert(m_rows.begin() + place, sourceRows.begin(), sourceRows.end());
    for (const int row : sourceRows)
        m_accepted[size_t(row)] = 1;
    m_proxyOfDirty = true;
    endInsertRows();
}

void SortedFilterRows::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles)
{
    if (!topLeft.isValid() || topLeft.parent().isValid() || m_resetting)
        return;
    const int first = topLeft.row(), last = bottomRight.row();
    sourceRowsChanged(first, last);
    if (last - first + 1 > MaxRuns) {
        relayout(acceptedRows(), true);
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1), roles);
        return;
    }
    for (int source = first; source <= last; ++source) {
        const bool accepts = acceptsRow(source);
        const auto at = std::find(m_order.begin(), m_order.end(), source);
        if (at == m_order.end())
            continue;
        const bool inOrder = (at == m_order.begin() || before(*(at - 1), source)) &&
                             (at + 1 == m_order.end() || before(source, *(at + 1)));
        int row = rowOfSource(source);
        if (!inOrder) {
            if (row >= 0) {
                beginRemoveRows({}, row, row);
                m_rows.erase(m_rows.begin() + row);
                m_accepted[size_t(source)] = 0;
                m_proxyOfDirty = true;
                endRemoveRows();
                row = -1;
            }
            m_order.erase(at);
            m_order.insert(std::lower_bound(m_order.begin(), m_order.end(), source,
                                            [this](int a, int b) { return before(a, b); }),
                           source);
        }
        if (row >= 0 && !accepts) {
            beginRemoveRows({}, row, row);
            m_rows.erase(m_rows.begin() + row);
            m_accepted[size_t(source)] = 0;
            m_proxyOfDirty = true;
            endRemoveRows();
        } else if (row < 0 && accepts) {
            insertRowOrdered(source);
        } else if (row >= 0) {
            emit dataChanged(index(row, topLeft.column()), index(row, bottomRight.column()), roles);
        }
    }
}
