#pragma once

#include "RVURL.h"

#include <QAbstractTableModel>

// The extra attributes of the link being edited in the link tool, as an
// editable table of name and value, sorted by name case-insensitively when
// a link is shown. Every change is set on the link (and so remembered as
// the last attributes used).
class URLAttributeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ValueColumn = 1, ColumnCount };

    explicit URLAttributeModel(QObject* parent = nullptr);

    void setLink(const RVURLPtr& link);
    RVURLPtr link() const { return m_link; }
    // A new empty attribute at the top; its row.
    int add();
    void remove(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void store();

    RVURLPtr m_link;
    RVAttributeList m_attributes;
};
