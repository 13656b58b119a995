#pragma once

#include "RVTag.h"

#include <QAbstractTableModel>

class QAbstractScrollArea;
class QUndoStack;

// The attributes of the tag being edited, as a table of names and values
// sorted by name without regard to case (the tag's own list keeps its order,
// which the markup follows). Edits, additions and removals go through the
// window's undo stack. An attribute without a name or without a value stays
// in the table, greyed: the markup leaves it out.
//
// The table shows one to five rows of 16 px and grows with them; from six on
// it scrolls.
class RVAttributeArrayController : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ValueColumn, ColumnCount };
    static constexpr int RowHeight = 16;

    explicit RVAttributeArrayController(QUndoStack* undo, QObject* parent = nullptr);

    void setTag(const RVTagPtr& tag);
    RVTagPtr tag() const { return m_tag; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RVAttributePtr attributeAt(int row) const;
    // A new empty attribute at the start of the tag's list, undoably;
    // answers its row in the table.
    int add();
    // Removes the attribute of `row`, undoably.
    void remove(int row);

    // Rows shown for n attributes: n clamped to 1..5.
    static int visibleRows(int count);
    // The table's height for n attributes: rows × 16 + 2.
    static int tableHeight(int count);
    // Sizes `table` for the current count, with a vertical scroll bar only
    // from six attributes on.
    void adjustView(QAbstractScrollArea& table) const;

signals:
    // The table's height changed (the window lays out again).
    void sizeChanged();

private:
    void reload();
    void setList(const RVAttributeList& list);

    QUndoStack* m_undo;
    RVTagPtr m_tag;
    RVAttributeList m_sorted;
};
