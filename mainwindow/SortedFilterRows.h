#pragma once

#include <QAbstractProxyModel>
#include <vector>

// The rows of a flat source model in an order, less those a filter drops,
// kept up to date by ranges: a new filter removes and inserts the runs of
// rows that changed (or, when they are many, moves every row at once with
// the persistent indexes, as a sort does), a source row added, removed or
// changed moves only itself. Rows that compare equal keep the source order.
//
// A subclass says the order and the filter, and asks for a new order or a
// new filter when either changed.
class SortedFilterRows : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit SortedFilterRows(QObject* parent = nullptr);
    ~SortedFilterRows() override;

    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    // The source's column titles, whatever rows are shown.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The source row of a row, -1 outside.
    int sourceRow(int row) const;
    // The row of a source row, -1 when the filter drops it.
    int rowOfSource(int sourceRow) const;

protected:
    // Negative when source row `left` comes before `right`, positive when
    // after, 0 when the order does not tell them apart.
    virtual int compareRows(int left, int right) const = 0;
    // Whether the filter keeps the source row.
    virtual bool acceptsRow(int sourceRow) const = 0;
    // The filter over every source row at once (one flag a row); by default
    // acceptsRow for each.
    virtual std::vector<char> acceptedRows() const;
    // The source rows moved or changed in number (a reset, an insertion, a
    // removal), before the filter is asked about them; source rows are those
    // of the source as it is now.
    virtual void sourceRowsShifted() {}
    // Source rows first..last changed their values, before the filter and
    // the order are asked about them again.
    virtual void sourceRowsChanged(int first, int last)
    {
        Q_UNUSED(first);
        Q_UNUSED(last);
    }

    // Whether the filter kept the source row at its last asking.
    bool wasAccepted(int sourceRow) const;
    int sourceRowCount() const { return int(m_accepted.size()); }

    // Asks the filter again about every source row.
    void refilter();
    // Sorts again, the filter as it was.
    void resort();

private:
    bool before(int left, int right) const;
    void rebuild();
    void relayout(const std::vector<char>& accepted, bool sort);
    void rebuildRows();
    void ensureProxyOf() const;
    void changePersistent(const QModelIndexList& from, const std::vector<int>& sourceRows);
    void insertRowOrdered(int sourceRow);
    // Shows the source rows, in order, from row `place` on.
    void insertRun(int place, const std::vector<int>& sourceRows);

    void sourceAboutToBeReset();
    void sourceReset();
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);

    std::vector<int> m_order;           // every source row, in order
    std::vector<int> m_rows;            // the source row of each row
    std::vector<char> m_accepted;       // by source row
    mutable std::vector<int> m_proxyOf; // by source row; -1 when dropped
    mutable bool m_proxyOfDirty = true;
    bool m_resetting = false;
    std::vector<QMetaObject::Connection> m_connections;
};
