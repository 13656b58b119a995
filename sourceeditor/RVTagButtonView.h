#pragma once

#include "RVTagButtonCell.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class DraftEditor;
class RVEdgePopUp;
class RVTagTool;

// The bar of tag buttons above a draft's editors: one small button per custom
// tag that has an icon, in list order, painted by this one widget (its cells
// are values, RVTagButtonCell). A click applies the cell's tag to the editor
// the bar serves: the one its draft names (serveEditor), else the one that
// has the focus in the bar's window. Cells that do not fit go into the menu
// of the overflow button at the right end, each item showing its own tag,
// enabled as that editor can take it, and applying it there; neither the bar
// nor its overflow button ever takes the focus from the editor.
//
// A cell dragged along the bar opens a gap where it would land; dropped, its
// tag alone moves, no further than it must to stand between the cells it
// lands between, every other tag keeping its order, those without icons
// included, through the reorder handler (the tag list's, so it can be
// undone). Layout changes move the
// cells in halving steps every 33 ms; a resize places them at once.
//
// Made per draft by the store (RVTagTool::buttonView), it follows the store's
// "reorderTagButtons" notification and each tag's icon.
class RVTagButtonView : public QWidget {
    Q_OBJECT
public:
    // The pasteboard type of a dragged cell; its data is the tag's identifier.
    static constexpr const char* CellMimeType = "application/x-plumet-button-cell";

    explicit RVTagButtonView(QWidget* parent = nullptr);
    ~RVTagButtonView() override;

    // Follows the store: its tags now and at each "reorderTagButtons" it posts.
    void followStore(RVTagTool* store);
    // Cells for `tags` (those with an icon), laid out at once.
    void setButtonsFromArray(const QList<RVTagPtr>& tags);
    // Called with the whole list in its new order after a cell was dropped.
    using ReorderHandler = std::function<void(const QList<RVTagPtr>& tags)>;
    void setReorderHandler(ReorderHandler handler) { m_reorder = std::move(handler); }

    // Enables or disables every cell and the overflow button; nullopt is off.
    void toggleButtons(std::optional<bool> flag);
    bool buttonsEnabled() const { return m_enabled; }
    // The editor the tags go to, as the draft's focus moves (null: none, and
    // the buttons are off); the buttons are on while there is one.
    void serveEditor(DraftEditor* editor);
    // The editor a tag chosen now would go to, or null.
    DraftEditor* servedEditor() const;

    const QList<RVTagButtonCell>& cells() const { return m_cells; }
    int numberOfButtons() const { return int(m_cells.size()); }
    // The index of the cell at `point` that is not hidden, or -1.
    int buttonAtPoint(const QPoint& point) const;
    RVEdgePopUp* overflowButton() const { return m_overflow; }
    // Fills the overflow menu with the cells in overflow (done as it opens).
    void fillOverflowMenu();
    // Whether an animation runs.
    bool isAnimating() const { return m_timer.isActive(); }
    // One step of the animation now (tests step it without the clock).
    bool animationStep();

    QSize sizeHint() const override { return {200, 22}; }
    QSize minimumSizeHint() const override { return {0, 22}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void positionButtons();
    void animateTowards(int gapWidth, int gapIndex);
    void placeOverflowButton();
    void apply(const RVTagPtr& tag);
    void startDrag(int index);
    int cellOfTag(const QString& uniqueID) const;
    void endDrag();
    void labelChanged();

    QList<RVTagPtr> m_tags;
    QList<RVTagButtonCell> m_cells;
    RVEdgePopUp* m_overflow;
    QPointer<RVTagTool> m_store;
    ReorderHandler m_reorder;
    QTimer m_timer;
    int m_gapWidth = 0;
    int m_gapIndex = -1;
    int m_pressed = -1; // the cell the mouse went down on
    bool m_pressedInside = false;
    int m_hovered = -1;
    QPoint m_pressPoint;
    int m_dragged = -1; // the cell being dragged over the bar
    bool m_enabled = true;
    // The served editor's widget, once the draft names one; it may go first.
    QPointer<QWidget> m_served;
    bool m_serving = false;
};
