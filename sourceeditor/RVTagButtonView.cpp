#include "RVTagButtonView.h"

#include "CustomTagDispatch.h"
#include "DraftEditor.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "RVEdgePopUp.h"
#include "RVTagTool.h"
#include "TagBarLayout.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

namespace {

QString shownTitle(const RVTagButtonCell& cell)
{
    const QString title = cell.tag ? cell.tag->title() : QString();
    return title.isEmpty() ? localized("RVTagTool", "Untitled") : title;
}

} // namespace

RVTagButtonView::RVTagButtonView(QWidget* parent)
    : QWidget(parent), m_overflow(new RVEdgePopUp(this))
{
    setObjectName(QStringLiteral("tagButtonBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    m_overflow->hide();
    m_overflow->setToolTip(localized("RVTagTool", "More custom tags"));
    connect(m_overflow->popMenu(), &QMenu::aboutToShow, this, &RVTagButtonView::fillOverflowMenu);
    m_timer.setInterval(TagBarLayout::StepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (animationStep())
            m_timer.stop();
    });
}

RVTagButtonView::~RVTagButtonView()
{
    NotificationCenter::sharedInstance().removeObserver(this);
}

void RVTagButtonView::followStore(RVTagTool* store)
{
    NotificationCenter::sharedInstance().removeObserver(this);
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (!store)
        return;
    // A new list however it came (a file read, an undo) as much as an edit.
    connect(store, &RVTagTool::customTagsChanged, this,
            [this] { setButtonsFromArray(m_store->customTags()); });
    NotificationCenter::sharedInstance().observe(
        QStringLiteral("reorderTagButtons"), this, [this](const Notification& note) {
            if (m_store && (!note.object || note.object == m_store.data()))
                setButtonsFromArray(m_store->customTags());
        });
    setButtonsFromArray(store->customTags());
}

void RVTagButtonView::setButtonsFromArray(const QList<RVTagPtr>& tags)
{
    for (const RVTagPtr& tag : std::as_const(m_tags))
        disconnect(tag.get(), nullptr, this, nullptr);
    m_tags = tags;
    QList<RVTagButtonCell> cells;
    cells.reserve(tags.size());
    qsizetype reused = 0;
    for (const RVTagPtr& tag : tags) {
        connect(tag.get(), &ModelRecord::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String("icon"))
                labelChanged();
            else if (key == QLatin1String("title"))
                update();
        });
        const QString label = RVTagButtonCell::labelFor(tag->icon());
        if (label.isEmpty())
            continue;
        // A cell keeps its place while the list changes around it, so that
        // an edit does not make the bar jump.
        RVTagButtonCell cell;
        if (reused < m_cells.size())
            cell.frame = m_cells.at(reused++).frame;
        cell.tag = tag;
        cell.label = label;
        cells.append(cell);
    }
    m_cells = std::move(cells);
    m_dragged = -1;
    m_pressed = -1;
    m_hovered = -1;
    positionButtons();
}

void RVTagButtonView::labelChanged()
{
    setButtonsFromArray(m_tags);
}

void RVTagButtonView::toggleButtons(std::optional<bool> flag)
{
    m_enabled = flag.value_or(false);
    m_overflow->setEnabled(m_enabled);
    update();
}

void RVTagButtonView::serveEditor(DraftEditor* editor)
{
    m_serving = true;
    m_served = DraftEditor::widgetOf(editor);
    toggleButtons(m_served != nullptr);
}

DraftEditor* RVTagButtonView::servedEditor() const
{
    if (m_serving)
        return m_served ? DraftEditor::containing(m_served) : nullptr;
    return CustomTagDispatch::focusedEditor(this);
}

int RVTagButtonView::buttonAtPoint(const QPoint& point) const
{
    for (int i = 0; i < m_cells.size(); ++i) {
        const RVTagButtonCell& cell = m_cells.at(i);
        if (!cell.hidden && !cell.inOverflow && cell.frame.contains(point))
            return i;
    }
    return -1;
}

// --- layout -------------------------------------------------------------------

void RVTagButtonView::positionButtons()
{
    m_gapWidth = 0;
    m_gapIndex = -1;
    m_timer.stop();
    TagBarLayout::step(m_cells, width(), height(), 0, -1, true);
    m_overflow->setVisible(TagBarLayout::overflows(m_cells));
    update();
}

bool RVTagButtonView::animationStep()
{
    const bool done = TagBarLayout::step(m_cells, width(), height(), m_gapWidth, m_gapIndex, false);
    m_overflow->setVisible(TagBarLayout::overflows(m_cells));
    update();
    return done;
}

void RVTagButtonView::animateTowards(int gapWidth, int gapIndex)
{
    m_gapWidth = gapWidth;
    m_gapIndex = gapIndex;
    if (!m_timer.isActive() && !animationStep())
        m_timer.start();
}

void RVTagButtonView::placeOverflowButton()
{
    const QSize size = m_overflow->sizeHint();
    m_overflow->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(),
                            size.height());
}

void RVTagButtonView::resizeEvent(QResizeEvent*)
{
    placeOverflowButton();
    positionButtons();
}

void RVTagButtonView::fillOverflowMenu()
{
    QMenu* menu = m_overflow->popMenu();
    menu->clear();
    // The items take the state of the editor they would act on.
    const DraftEditor* editor = m_enabled ? servedEditor() : nullptr;
    const bool editable = editor && editor->editState().editable;
    for (const RVTagButtonCell& cell : std::as_const(m_cells)) {
        if (!cell.inOverflow || !cell.tag)
            continue;
        QString text = shownTitle(cell);
        if (cell.tag->title().isEmpty())
            text = cell.label + QStringLiteral("  ") + text;
        QAction* item = menu->addAction(text);
        item->setEnabled(editable && cell.tag->isUsable());
        const std::weak_ptr<RVTag> held = cell.tag;
        connect(item, &QAction::triggered, this, [this, held] {
            if (const RVTagPtr tag = held.lock())
                apply(tag);
        });
    }
}

// --- painting and the mouse ---------------------------------------------------------

void RVTagButtonView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    for (int i = 0; i < m_cells.size(); ++i) {
        const RVTagButtonCell& cell = m_cells.at(i);
        if (cell.hidden || cell.inOverflow || !cell.frame.intersects(event->rect()))
            continue;
        RVTagButtonCell::paintFace(painter, *this, cell.frame, cell.label, m_enabled,
                                   i == m_pressed && m_pressedInside, i == m_hovered);
    }
}

bool RVTagButtonView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = buttonAtPoint(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), shownTitle(m_cells.at(index)), this,
                               m_cells.at(index).frame);
        }
        return true;
    }
    return QWidget::event(event);
}

void RVTagButtonView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = -1;
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    const int index = buttonAtPoint(event->position().toPoint());
    if (index < 0)
        return;
    m_pressed = index;
    m_pressedInside = true;
    m_pressPoint = event->position().toPoint();
    update(m_cells.at(index).frame);
}

void RVTagButtonView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_pressed < 0) {
        const int hovered = buttonAtPoint(at);
        if (hovered != m_hovered) {
            m_hovered = hovered;
            update();
        }
        return;
    }
    if ((at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = m_pressed;
        m_pressed = -1;
        update();
        startDrag(index);
        return;
    }
    const bool inside = m_cells.at(m_pressed).frame.contains(at);
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        update(m_cells.at(m_pressed).frame);
    }
}

void RVTagButtonView::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = m_pressed;
    m_pressed = -1;
    if (index < 0 || index >= m_cells.size())
        return;
    update(m_cells.at(index).frame);
    if (event->button() == Qt::LeftButton &&
        m_cells.at(index).frame.contains(event->position().toPoint()))
        apply(m_cells.at(index).tag);
}

void RVTagButtonView::leaveEvent(QEvent*)
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
}

void RVTagButtonView::apply(const RVTagPtr& tag)
{
    if (!tag || !m_enabled || !tag->isUsable())
        return;
    if (DraftEditor* editor = servedEditor())
        editor->applyCustomTag(*tag);
}

// --- dragging a cell along the bar -------------------------------------------------

void RVTagButtonView::startDrag(int index)
{
    if (index < 0 || index >= m_cells.size() || !m_cells.at(index).tag)
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(CellMimeType), m_cells.at(index).tag->uniqueID().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QPixmap face(QSize(RVTagButtonCell::Width, height()) * devicePixelRatio());
    face.setDevicePixelRatio(devicePixelRatio());
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        RVTagButtonCell::paintFace(painter, *this, QRect(0, 0, RVTagButtonCell::Width, height()),
                                   m_cells.at(index).label, true, true, false);
    }
    drag->setPixmap(face);
    drag->setHotSpot(m_pressPoint - m_cells.at(index).frame.topLeft());
    drag->exec(Qt::MoveAction);
    endDrag();
}

int RVTagButtonView::cellOfTag(const QString& uniqueID) const
{
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i).tag && m_cells.at(i).tag->uniqueID() == uniqueID)
            return i;
    }
    return -1;
}

void RVTagButtonView::dragEnterEvent(QDragEnterEvent* event)
{
    const QString type = QString::fromLatin1(CellMimeType);
    // Only a cell of a tag this bar shows.
    const int index = event->mimeData()->hasFormat(type)
                          ? cellOfTag(QString::fromUtf8(event->mimeData()->data(type)))
                          : -1;
    if (index < 0) {
        event->ignore();
        return;
    }
    m_dragged = index;
    m_cells[index].hidden = true;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    animateTowards(TagBarLayout::GapWidth,
                   TagBarLayout::dropIndex(m_cells, event->position().toPoint().x()));
}

void RVTagButtonView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragged < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int gapIndex = TagBarLayout::dropIndex(m_cells, event->position().toPoint().x());
    if (gapIndex != m_gapIndex)
        animateTowards(TagBarLayout::GapWidth, gapIndex);
}

void RVTagButtonView::dragLeaveEvent(QDragLeaveEvent*)
{
    endDrag();
}

void RVTagButtonView::dropEvent(QDropEvent* event)
{
    if (m_dragged < 0 || m_dragged >= m_cells.size()) {
        event->ignore();
        return;
    }
    const RVTagPtr dragged = m_cells.at(m_dragged).tag;
    const int index = TagBarLayout::dropIndex(m_cells, event->position().toPoint().x());
    const QList<RVTagPtr> order = TagBarLayout::reordered(m_tags, m_cells, dragged, index);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    endDrag();
    if (order != m_tags && m_reorder)
        m_reorder(order);
}

void RVTagButtonView::endDrag()
{
    if (m_dragged >= 0 && m_dragged < m_cells.size())
        m_cells[m_dragged].hidden = false;
    m_dragged = -1;
    animateTowards(0, -1);
}
