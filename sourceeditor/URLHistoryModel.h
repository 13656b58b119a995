#pragma once

#include "RVURL.h"

#include <QAbstractTableModel>
#include <QList>

// The link tool's history, every address used, as a table of address and
// title. It owns the list; each change of it or of a link in it is
// announced with historyChanged(), which the tool saves on.
class URLHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { AddressColumn = 0, TitleColumn = 1, ColumnCount };

    explicit URLHistoryModel(QObject* parent = nullptr);

    QList<RVURLPtr> links() const { return m_links; }
    void setLinks(const QList<RVURLPtr>& links);
    void append(const RVURLPtr& link);
    RVURLPtr linkAt(int row) const;
    // The addresses, in list order, for the completion.
    QStringList addresses() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void historyChanged();
    // An address was added or changed: the completion's list is stale.
    void addressesChanged();

private:
    void follow(const RVURLPtr& link);

    QList<RVURLPtr> m_links;
};
