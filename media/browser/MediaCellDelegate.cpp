#include "MediaCellDelegate.h"

#include "MediaLibraryModel.h"
#include "MediaThumbnailer.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

MediaCellDelegate::MediaCellDelegate(const MediaThumbnailer& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails),
      m_picture(QIcon::fromTheme(QStringLiteral("image-x-generic"),
                                 QApplication::style()->standardIcon(QStyle::SP_FileIcon))),
      m_movie(QIcon::fromTheme(QStringLiteral("video-x-generic"),
                               QApplication::style()->standardIcon(QStyle::SP_FileIcon))),
      m_sound(QIcon::fromTheme(QStringLiteral("audio-x-generic"),
                               QApplication::style()->standardIcon(QStyle::SP_FileIcon)))
{
}

QSize MediaCellDelegate::cellSize(const QFontMetrics& metrics)
{
    return {Picture + 2 * Margin + 16, Picture + 3 * Margin + metrics.height()};
}

QSize MediaCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return cellSize(option.fontMetrics);
}

QIcon MediaCellDelegate::kindIcon(const QString& mimeType) const
{
    if (mimeType.startsWith(QLatin1String("video/")))
        return m_movie;
    if (mimeType.startsWith(QLatin1String("audio/")))
        return m_sound;
    return m_picture;
}

void MediaCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    painter->save();
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    const QRect picture((cell.width() - Picture) / 2 + cell.left(), cell.top() + Margin, Picture,
                        Picture);
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        painter->fillPath(frame, palette.color(QPalette::Highlight));
    }

    const QString path = index.data(MediaLibraryModel::PathRole).toString();
    const auto state =
        MediaLibraryModel::Thumbnail(index.data(MediaLibraryModel::StateRole).toInt());
    const QString mimeType = index.data(MediaLibraryModel::MimeTypeRole).toString();
    const QImage thumbnail = m_thumbnails.cached(path);
    if (!thumbnail.isNull()) {
        const QSize shown = thumbnail.size().scaled(picture.size(), Qt::KeepAspectRatio);
        const QRect target(picture.left() + (picture.width() - shown.width()) / 2,
                           picture.bottom() + 1 - shown.height(), shown.width(), shown.height());
        painter->drawImage(target, thumbnail);
        painter->setPen(QColor(0, 0, 0, 60));
        painter->drawRect(QRectF(target).adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (state == MediaLibraryModel::Thumbnail::Failed) {
        kindIcon(mimeType).paint(painter, picture.adjusted(28, 28, -28, -28));
    } else {
        // The picture's place, kept while it is being made.
        QPainterPath place;
        place.addRoundedRect(QRectF(picture).adjusted(8.5, 20.5, -8.5, -0.5), 4, 4);
        painter->fillPath(place, palette.color(QPalette::AlternateBase));
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawPath(place);
        kindIcon(mimeType).paint(painter, picture.adjusted(48, 56, -48, -24), Qt::AlignCenter,
                                 QIcon::Disabled);
    }

    const QRect name(cell.left() + Margin, picture.bottom() + Margin, cell.width() - 2 * Margin,
                     option.fontMetrics.height());
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(name, Qt::AlignHCenter | Qt::AlignTop,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideMiddle, name.width()));
    painter->restore();
}
