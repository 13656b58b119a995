#include "AttachmentCellDelegate.h"

#include "AttachmentListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int TextMargin = 4;

QFont smallFont()
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2));
    else
        font.setPixelSize(std::max(9, font.pixelSize() - 2));
    return font;
}

} // namespace

AttachmentCellDelegate::AttachmentCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_font(smallFont())
{
    m_lineHeight = QFontMetrics(m_font).height();
}

AttachmentCellDelegate::~AttachmentCellDelegate() = default;

int AttachmentCellDelegate::rowHeight() const
{
    return PictureBand + m_lineHeight + 2 * TextMargin;
}

QSize AttachmentCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (index.column() != AttachmentListModel::FileColumn)
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, rowHeight()));
    return {PictureBand + 60, rowHeight()};
}

void AttachmentCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (index.column() != AttachmentListModel::FileColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection's background and focus as the style draws them, no text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QRect cell = option.rect;
    const QRect band(cell.left(), cell.top(), cell.width(), std::min(PictureBand, cell.height()));
    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    if (!picture.isNull()) {
        const qreal ratio = picture.devicePixelRatio();
        const QSize shown = (QSizeF(picture.size()) / ratio).toSize();
        const QSize fitted = shown.boundedTo(band.size()) == shown
                                 ? shown
                                 : shown.scaled(band.size(), Qt::KeepAspectRatio);
        const QPoint origin(band.left() + (band.width() - fitted.width()) / 2,
                            band.top() + (band.height() - fitted.height()) / 2);
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, fitted != shown);
        painter->drawImage(QRect(origin, fitted), picture);
        painter->restore();
    }

    const QRect text = cell.adjusted(TextMargin, band.height(), -TextMargin, 0);
    if (text.height() <= 0)
        return;
    const QString name = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(m_font);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, text.width());
    painter->save();
    painter->setFont(m_font);
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    painter->restore();
}
