#pragma once

#include "RVTag.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

class QUndoStack;
class RVTagButtonView;
class RVTagTool;

// The store's tags as an editable table, the model of the custom-tag window:
// its list, the fields its mapper edits (one column each), reordering by drag
// and the changes that reach the tag menu and every tag bar. Each change
// (add, remove, reorder, a field) goes through the undo stack, so one Ctrl+Z
// takes it back; each is followed by "reorderTagButtons" on the notification
// centre and a rebuilt tag menu.
class RVTagToolArrayController : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        IconColumn = 0, // what the bar shows of the icon; edits set the icon
        TitleColumn,
        ElementColumn,
        CloseTagColumn,
        StyleColumn,
        ContentsColumn,
        CustomOpenColumn,
        CustomCloseColumn,
        CustomColumn,
        ShortcutColumn,
        IconTextColumn, // the icon as typed
        ColumnCount
    };
    // The pasteboard type of a drag inside the list; its data the dragged rows.
    static constexpr const char* ReorderMimeType = "application/x-plumet-tag-reordering";

    explicit RVTagToolArrayController(RVTagTool& store, QObject* parent = nullptr);
    ~RVTagToolArrayController() override;

    RVTagTool& store() const { return m_store; }
    QUndoStack* undoStack() const { return m_undo; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    RVTagPtr tagAt(int row) const;
    int rowOf(const RVTag* tag) const;
    // The title of the tag at `index`, or "<oops>" past the list.
    QString titleForTagAtIndex(int index) const;

    // A new tag after `row` (at the end for -1), undoably; answers its row.
    int addTag(int row = -1);
    // Removes the tags of `rows`, undoably.
    void removeTags(QList<int> rows);
    // Moves the tags of `rows` to stand before `dropRow`, keeping their
    // order; answers the first row they take (they are selected there).
    int moveTags(QList<int> rows, int dropRow);
    // The whole list in a new order (a drop on a tag bar), undoably.
    void reorderTags(const QList<RVTagPtr>& tags);

    // What a drop of `rows` before `dropRow` makes of `list`: the rows are
    // walked from the last, each below the insertion point lowering it by
    // one, each other taken plus the count already moved.
    static QList<RVTagPtr> movedList(QList<RVTagPtr> list, QList<int> rows, int dropRow);

    // A new tag bar for a draft: it follows the store, applies tags, and
    // hands its drops to reorderTags.
    RVTagButtonView* buttonView(QWidget* parent = nullptr);

signals:
    // After a reorder, add or undo: the rows to select.
    void selectRows(int first, int count);

private:
    void setList(const QList<RVTagPtr>& tags, int selectFirst, int selectCount);
    void reload();
    void changed();
    void setField(const RVTagPtr& tag, int column, const QVariant& value);
    static QVariant field(const RVTag& tag, int column);

    RVTagTool& m_store;
    QList<RVTagPtr> m_tags;
    QUndoStack* m_undo;
    bool m_settingList = false;
};
