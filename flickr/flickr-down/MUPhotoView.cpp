#include "MUPhotoView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr double shadowOffset = 2.0;      // right and down
constexpr double pageScrollAmount = 10.0; // kept in view of the page before

double brightness(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3.0;
}

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

MUPhotoView::MUPhotoView(QWidget* parent) : QAbstractScrollArea(parent), m_clock(steadyMilliseconds)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    m_photoResizeTimer.setInterval(500);
    connect(&m_photoResizeTimer, &QTimer::timeout, this, &MUPhotoView::checkPhotoResizeSettled);
    m_photoResizeTime = m_clock();
    usePaletteColors();
}

MUPhotoView::~MUPhotoView() = default;

void MUPhotoView::usePaletteColors()
{
    if (m_selectionColorFromPalette)
        m_selectionBorderColor = palette().color(QPalette::Active, QPalette::Highlight);
    if (!m_backgroundFromPalette)
        return;
    // Near-white on a light desktop; the list colour of a dark one.
    const QColor base = palette().color(QPalette::Active, QPalette::Base);
    setBackgroundColor(brightness(base) < 0.5 ? base : QColor::fromRgbF(0.98, 0.98, 0.98));
    m_backgroundFromPalette = true;
}

void MUPhotoView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        usePaletteColors();
    QAbstractScrollArea::changeEvent(event);
}

void MUPhotoView::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void MUPhotoView::setPhotosArray(const Photos& photos)
{
    const bool sameCount = photos.size() == m_photos.size() && !m_photos.isEmpty();
    m_photos = photos;
    m_kept = QList<Kept>(photos.size());
    m_framedOrder.clear();
    setSelectedPhotoIndex(-1);
    updateGridAndFrame();
    if (!sameCount)
        verticalScrollBar()->setValue(0);
    viewport()->update();
    announceVisibleRange();
}

void MUPhotoView::photoChanged(int index)
{
    if (index < 0 || index >= m_photos.size())
        return;
    m_kept[index] = Kept();
    const double scroll = verticalScrollBar()->value();
    viewport()->update(gridRectAtIndex(index).translated(0, -scroll).toAlignedRect());
}

QImage MUPhotoView::photoAtIndex(int index) const
{
    return index >= 0 && index < m_photos.size() && m_photos[index] ? m_photos[index]->image()
                                                                    : QImage();
}

QString MUPhotoView::titleAtIndex(int index) const
{
    return index >= 0 && index < m_photos.size() && m_photos[index] ? m_photos[index]->title()
                                                                    : QString();
}

void MUPhotoView::setSelectedPhotoIndex(int index)
{
    if (index < -1 || index >= m_photos.size())
        index = -1;
    if (index == m_selectedPhotoIndex)
        return;
    const bool had = hasSelection();
    const int old = std::exchange(m_selectedPhotoIndex, index);
    const double scroll = verticalScrollBar()->value();
    for (int changed : {old, index})
        if (changed >= 0)
            viewport()->update(gridRectAtIndex(changed).translated(0, -scroll).toAlignedRect());
    emit selectionChanged(index);
    if (had != hasSelection())
        emit hasSelectionChanged(hasSelection());
}

void MUPhotoView::setShowCaptions(bool show)
{
    if (show == m_showCaptions)
        return;
    m_showCaptions = show;
    updateGridAndFrame();
    viewport()->update();
    announceVisibleRange();
}

void MUPhotoView::setBackgroundColor(const QColor& color)
{
    m_backgroundFromPalette = false;
    m_backgroundColor = color;
    const bool dark = brightness(color) < 0.5;
    m_shadowBoxColor = dark ? QColor::fromRgbF(1, 1, 1, 0.5) : QColor::fromRgbF(0, 0, 0, 0.5);
    m_captionColor = dark ? QColor::fromRgbF(0.8, 0.8, 0.8) : QColor::fromRgbF(0.33, 0.33, 0.33);
    m_placeholderColor =
        dark ? QColor::fromRgbF(1, 1, 1, 0.18) : QColor::fromRgbF(0.95, 0.95, 0.95);
    viewport()->update();
}

void MUPhotoView::setUseShadowBorder(bool use)
{
    m_useShadowBorder = use;
    viewport()->update();
}

void MUPhotoView::setUseOutlineBorder(bool use)
{
    m_useOutlineBorder = use;
    viewport()->update();
}

void MUPhotoView::setUseBorderSelection(bool use)
{
    m_useBorderSelection = use;
    viewport()->update();
}

void MUPhotoView::setUseShadowSelection(bool use)
{
    m_useShadowSelection = use;
    viewport()->update();
}

void MUPhotoView::setUseHighQualityResize(bool use)
{
    m_useHighQualityResize = use;
    viewport()->update();
}

void MUPhotoView::setSelectionBorderColor(const QColor& color)
{
    m_selectionColorFromPalette = false;
    m_selectionBorderColor = color;
    viewport()->update();
}

void MUPhotoView::setBorderOutlineColor(const QColor& color)
{
    m_borderOutlineColor = color;
    viewport()->update();
}

void MUPhotoView::changeLayoutKeepingPlace(const std::function<void()>& change)
{
    const double fraction =
        m_contentHeight > 0 ? verticalScrollBar()->value() / m_contentHeight : 0.0;
    change();
    startFastDrawing();
    updateGridAndFrame();
    scrollToY(fraction * m_contentHeight);
    viewport()->update();
    announceVisibleRange();
}

void MUPhotoView::setPhotoSize(double size)
{
    if (size <= 0 || size == m_photoSize)
        return;
    changeLayoutKeepingPlace([&] { m_photoSize = size; });
}

void MUPhotoView::setPhotoVerticalSpacing(double spacing)
{
    changeLayoutKeepingPlace([&] { m_photoVerticalSpacing = std::max(0.0, spacing); });
}

void MUPhotoView::setPhotoHorizontalSpacing(double spacing)
{
    changeLayoutKeepingPlace([&] { m_photoHorizontalSpacing = std::max(0.0, spacing); });
}

void MUPhotoView::startFastDrawing()
{
    m_isDonePhotoResizing = false;
    m_photoResizeTime = m_clock();
    if (!m_photoResizeTimer.isActive())
        m_photoResizeTimer.start();
}

void MUPhotoView::checkPhotoResizeSettled()
{
    if (m_clock() - m_photoResizeTime <= 1000)
        return;
    m_isDonePhotoResizing = true;
    m_photoResizeTimer.stop();
    viewport()->update();
}

QFont MUPhotoView::captionFont() const
{
    // The label size beside the ordinary text.
    QFont label = font();
    label.setPointSizeF(std::max(7.0, label.pointSizeF() * 10.0 / 13.0));
    return label;
}

double MUPhotoView::captionHeight() const
{
    // Whole pixels, so that rows and pictures fall on pixels.
    return std::ceil(QFontMetricsF(captionFont()).boundingRect(QStringLiteral("Example")).height());
}

void MUPhotoView::updateGridAndFrame()
{
    double cellHeight = m_photoSize + m_photoVerticalSpacing;
    double cellWidth = m_photoSize + m_photoHorizontalSpacing;
    if (m_showCaptions)
        cellHeight += captionHeight();
    const double width = viewport()->width();
    const double visibleHeight = viewport()->height();
    const int count = photoCount();
    if (count == 0) {
        m_columns = 0;
        m_rows = 0;
        m_contentHeight = visibleHeight;
    } else {
        m_columns = std::clamp(int(std::floor(width / cellWidth)), 1, count);
        m_rows = count / m_columns + (count % m_columns ? 1 : 0);
        // The width left over goes to the columns alike.
        cellWidth += std::max(0.0, (width - m_columns * cellWidth) / m_columns);
        m_contentHeight = std::max(m_rows * cellHeight, visibleHeight);
    }
    m_gridSize = QSizeF(cellWidth, cellHeight);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight - visibleHeight))));
    bar->setPageStep(std::max(1, int(visibleHeight - pageScrollAmount)));
}

QRectF MUPhotoView::gridRectAtIndex(int index) const
{
    if (index < 0 || m_columns <= 0)
        return {};
    const int column = index % m_columns;
    const int row = index / m_columns;
    return QRectF(QPointF(column * m_gridSize.width(), row * m_gridSize.height()), m_gridSize);
}

int MUPhotoView::indexAtPoint(const QPointF& point) const
{
    if (m_columns <= 0 || point.x() < 0 || point.y() < 0)
        return -1;
    const int column = int(point.x() / m_gridSize.width());
    const int row = int(point.y() / m_gridSize.height());
    if (column >= m_columns)
        return -1;
    const int index = row * m_columns + column;
    return index < photoCount() ? index : -1;
}

QSizeF MUPhotoView::drawnPhotoSize(const QImage& image) const
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {m_photoSize, m_photoSize};
    const double w = image.width(), h = image.height();
    // The longer side takes the photo size.
    return w >= h ? QSizeF(m_photoSize, std::round(m_photoSize * h / w))
                  : QSizeF(std::round(m_photoSize * w / h), m_photoSize);
}

QRectF MUPhotoView::titleRectAtIndex(int index) const
{
    const QRectF grid = gridRectAtIndex(index);
    if (grid.isNull() || !m_showCaptions || titleAtIndex(index).isEmpty())
        return {};
    const double height = captionHeight() + 6;
    return QRectF(grid.left(), grid.bottom() - height, grid.width(), height);
}

QRectF MUPhotoView::photoRectAtIndex(int index) const
{
    QRectF area = gridRectAtIndex(index);
    if (area.isNull())
        return {};
    const QRectF title = titleRectAtIndex(index);
    if (!title.isNull())
        area.setBottom(title.top());
    const QSizeF size = drawnPhotoSize(photoAtIndex(index));
    return QRectF(QPointF(std::round(area.center().x() - size.width() / 2),
                          std::round(area.center().y() - size.height() / 2)),
                  size);
}

std::pair<int, int> MUPhotoView::visibleRange() const
{
    if (m_columns <= 0 || photoCount() == 0)
        return {-1, -1};
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const int firstRow = std::max(0, int(top / m_gridSize.height()));
    const int lastRow = std::max(firstRow, int(std::ceil(bottom / m_gridSize.height())) - 1);
    const int first = firstRow * m_columns;
    if (first >= photoCount())
        return {-1, -1};
    return {first, std::min(photoCount() - 1, (lastRow + 1) * m_columns - 1)};
}

void MUPhotoView::announceVisibleRange()
{
    const auto range = visibleRange();
    if (range == m_lastVisible)
        return;
    m_lastVisible = range;
    emit visibleRangeChanged(range.first, range.second);
}

QString MUPhotoView::elidedTitle(const QString& title, double width) const
{
    const QFontMetricsF metrics(captionFont());
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    // One character off each half at a time until it fits: the fewest taken
    // off is found by halving, since the width only shrinks.
    const qsizetype half = title.size() / 2;
    const auto shortened = [&](qsizetype off) {
        return title.left(half - off) + QStringLiteral("...") + title.mid(half + off);
    };
    qsizetype low = 1, high = half;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(shortened(middle)) <= width)
            high = middle;
        else
            low = middle + 1;
    }
    return shortened(low);
}

void MUPhotoView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGridAndFrame();
    viewport()->update();
    announceVisibleRange();
}

void MUPhotoView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    announceVisibleRange();
}

void MUPhotoView::scrollToY(double y)
{
    verticalScrollBar()->setValue(int(std::round(y)));
}

void MUPhotoView::scrollToIndex(int index)
{
    const QRectF cell = gridRectAtIndex(index);
    if (cell.isNull())
        return;
    const double top = verticalScrollBar()->value();
    const double height = viewport()->height();
    if (cell.top() < top)
        scrollToY(cell.top());
    else if (cell.bottom() > top + height)
        scrollToY(cell.bottom() - height);
}

const QPixmap& MUPhotoView::keptPicture(int index, const QImage& image, const QSizeF& size,
                                        qreal dpr)
{
    Kept& kept = m_kept[index];
    const QSize pixels = (size * dpr).toSize();
    if (kept.key == image.cacheKey() && !kept.pixmap.isNull() &&
        (kept.pixmap.size() == pixels || !m_isDonePhotoResizing))
        return kept.pixmap; // while sizes change, the kept one is stretched
    const QImage scaled = image.size() == pixels
                              ? image
                              : image.scaled(pixels, Qt::IgnoreAspectRatio,
                                             m_useHighQualityResize ? Qt::SmoothTransformation
                                                                    : Qt::FastTransformation);
    kept.pixmap = QPixmap::fromImage(scaled);
    kept.pixmap.setDevicePixelRatio(dpr);
    kept.key = image.cacheKey();
    return kept.pixmap;
}

const QPixmap& MUPhotoView::framedPicture(int index, const QImage& image, const QRectF& area,
                                          const QRectF& photo, qreal dpr)
{
    Kept& kept = m_kept[index];
    const QSize pixels = (area.size() * dpr).toSize();
    if (kept.key == image.cacheKey() && kept.framed.size() == pixels &&
        kept.framedOn == m_backgroundColor.rgba())
        return kept.framed;
    const QPixmap& picture = keptPicture(index, image, photo.size(), dpr);
    const QPixmap& shadow =
        m_shadows.shadowFor((photo.size() * dpr).toSize(), dpr, m_isDonePhotoResizing);
    // Opaque, so that drawing it is a plain copy.
    QImage framed(pixels, QImage::Format_RGB32);
    framed.setDevicePixelRatio(dpr);
    framed.fill(m_backgroundColor.rgb());
    QPainter painter(&framed);
    painter.drawPixmap(QPointF(0, 0), shadow);
    painter.drawPixmap(QRectF(photo.topLeft() - area.topLeft(), photo.size()), picture,
                       QRectF(picture.rect()));
    painter.end();
    m_kept[index].framed = QPixmap::fromImage(framed);
    m_kept[index].framedOn = m_backgroundColor.rgba();
    // A few screens' worth is kept; the rest are made again when they show.
    m_framedOrder.removeOne(index);
    m_framedOrder.append(index);
    while (m_framedOrder.size() > 160)
        m_kept[m_framedOrder.takeFirst()].framed = QPixmap();
    return m_kept[index].framed;
}

void MUPhotoView::drawPlaceholder(QPainter& painter, const QRectF& photoRect) const
{
    QPen pen(m_placeholderColor, 4);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double radius = std::min(0.3 * m_photoSize, 50.0);
    painter.drawRoundedRect(photoRect.adjusted(2, 2, -2, -2), radius, radius);
}

void MUPhotoView::drawPhoto(QPainter& painter, int index, const QPointF& offset)
{
    const qreal dpr = viewport()->devicePixelRatioF();
    const QImage image = photoAtIndex(index);
    const bool selected = index == m_selectedPhotoIndex;
    const QRectF cell = gridRectAtIndex(index).translated(offset);
    const QRectF photo = photoRectAtIndex(index).translated(offset);

    if (selected && m_useShadowSelection) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_shadowBoxColor);
        painter.drawRoundedRect(cell.adjusted(5, 5, -5, -5), 15, 15);
    }
    if (image.isNull()) {
        drawPlaceholder(painter, photo);
    } else {
        const double margin = MUShadowCache::margin(dpr) / dpr;
        const QRectF area(photo.topLeft() + QPointF(shadowOffset - margin, shadowOffset - margin),
                          photo.size() + QSizeF(2 * margin, 2 * margin));
        const bool shadowed = m_useShadowBorder && !selected;
        if (shadowed && m_isDonePhotoResizing) {
            // Settled: one opaque copy, no blending while scrolling. Only
            // what lies in the photo's own cell is drawn: the shadow's faint
            // edge never covers a neighbour.
            const QRectF inner(QPointF(std::ceil(cell.left()), std::ceil(cell.top())),
                               QPointF(std::floor(cell.right()), std::floor(cell.bottom())));
            const QRectF shown = area.intersected(inner);
            const QPixmap& framed = framedPicture(index, image, area, photo, dpr);
            painter.drawPixmap(
                shown, framed,
                QRectF((shown.topLeft() - area.topLeft()) * dpr, shown.size() * dpr));
        } else {
            if (shadowed) {
                const QPixmap& shadow =
                    m_shadows.shadowFor((photo.size() * dpr).toSize(), dpr, m_isDonePhotoResizing);
                painter.drawPixmap(area, shadow, QRectF(shadow.rect()));
            }
            const QPixmap& picture = keptPicture(index, image, photo.size(), dpr);
            painter.drawPixmap(photo, picture, QRectF(picture.rect()));
        }
    }
    if (selected && m_useBorderSelection) {
        painter.setPen(QPen(m_selectionBorderColor, m_selectionBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(photo.adjusted(-3, -3, 3, 3));
    } else if (m_useOutlineBorder) {
        painter.setPen(QPen(m_borderOutlineColor, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(photo.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (m_showCaptions) {
        const QString title = titleAtIndex(index);
        if (title.isEmpty())
            return;
        const QRectF area = titleRectAtIndex(index).translated(offset);
        Kept& kept = m_kept[index];
        const QFont font = captionFont();
        if (kept.captionWidth != area.width()) {
            kept.caption = QStaticText(elidedTitle(title, area.width() - 8));
            kept.caption.setTextFormat(Qt::PlainText);
            kept.caption.setPerformanceHint(QStaticText::AggressiveCaching);
            kept.caption.prepare(QTransform(), font);
            kept.captionWidth = area.width();
        }
        painter.setFont(font);
        painter.setPen(m_captionColor);
        const QSizeF size = kept.caption.size();
        painter.drawStaticText(QPointF(std::round(area.center().x() - size.width() / 2),
                                       std::round(area.center().y() - size.height() / 2)),
                               kept.caption);
    }
}

void MUPhotoView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    if (m_photos.isEmpty() || m_columns <= 0)
        return;
    const bool smooth = m_useHighQualityResize && m_isDonePhotoResizing;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double scroll = verticalScrollBar()->value();
    const QRectF exposed = QRectF(event->rect()).translated(0, scroll);
    const int firstRow = std::max(0, int(exposed.top() / m_gridSize.height()));
    const int lastRow = std::min(m_rows - 1, int(exposed.bottom() / m_gridSize.height()));
    const int firstColumn = std::max(0, int(exposed.left() / m_gridSize.width()));
    const int lastColumn = std::min(m_columns - 1, int(exposed.right() / m_gridSize.width()));
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int index = row * m_columns + column;
            if (index >= photoCount())
                return;
            drawPhoto(painter, index, QPointF(0, -scroll));
        }
}

void MUPhotoView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position() + QPointF(0, verticalScrollBar()->value());
    const int index = indexAtPoint(point);
    if (index >= 0 && photoRectAtIndex(index).contains(point)) {
        // Control (the Command key of other desktops) takes the selection back.
        const bool toggle = event->modifiers() & Qt::ControlModifier;
        setSelectedPhotoIndex(toggle && index == m_selectedPhotoIndex ? -1 : index);
    } else {
        setSelectedPhotoIndex(-1);
    }
    event->accept();
}

void MUPhotoView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void MUPhotoView::keyPressEvent(QKeyEvent* event)
{
    const int count = photoCount();
    const int selected = m_selectedPhotoIndex;
    const int last = count - 1;
    int next = selected;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        if (selected > 0)
            next = selected - 1;
        break;
    case Qt::Key_Right:
        next = selected < 0 ? 0 : std::min(selected + 1, last);
        break;
    case Qt::Key_Down:
        if (selected < 0)
            next = 0;
        else if (selected + m_columns < count)
            next = selected + m_columns;
        break;
    case Qt::Key_Up:
        // From no selection the way up starts at the end.
        if (selected < 0)
            next = last;
        else if (selected - m_columns >= 0)
            next = selected - m_columns;
        break;
    case Qt::Key_Home:
        if (!control && count > 0)
            setSelectedPhotoIndex(0);
        scrollToY(0);
        return;
    case Qt::Key_End:
        if (!control && count > 0) {
            setSelectedPhotoIndex(last);
            scrollToIndex(last);
        } else {
            scrollToY(verticalScrollBar()->maximum());
        }
        return;
    case Qt::Key_PageUp:
        scrollToY(verticalScrollBar()->value() - verticalScrollBar()->pageStep());
        return;
    case Qt::Key_PageDown:
        scrollToY(verticalScrollBar()->value() + verticalScrollBar()->pageStep());
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (count == 0)
        return;
    if (next != selected)
        setSelectedPhotoIndex(next);
    scrollToIndex(m_selectedPhotoIndex);
}

void MUPhotoView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void MUPhotoView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
