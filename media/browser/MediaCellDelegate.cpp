#include "MediaCellDelegate.h"

#include "MediaLibraryModel.h"
#include "MediaThumbnailer.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

// A one-pixel frame as four fills: the fast path of the raster engine,
// where a stroked rectangle takes its slow one.
void frame(QPainter* painter, const QRect& rect, const QColor& colour)
{
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
    painter->fillRect(QRect(rect.left(), rect.top() + 1, 1, rect.height() - 2), colour);
    painter->fillRect(QRect(rect.right(), rect.top() + 1, 1, rect.height() - 2), colour);
}

} // namespace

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

const QPixmap& MediaCellDelegate::kindPicture(const QString& mimeType, Look look, int size) const
{
    const QIcon& icon = mimeType.startsWith(QLatin1String("video/"))   ? m_movie
                        : mimeType.startsWith(QLatin1String("audio/")) ? m_sound
                                                                       : m_picture;
    const QString key =
        QStringLiteral("%1/%2/%3").arg(reinterpret_cast<quintptr>(&icon)).arg(int(look)).arg(size);
    auto found = m_pictures.find(key);
    if (found == m_pictures.end())
        found = m_pictures.insert(key, icon.pixmap(QSize(size, size), look == Look::Waiting
                                                                          ? QIcon::Disabled
                                                                          : QIcon::Normal));
    return *found;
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
    // Plain fills on whole pixels: a screenful of cells comes into sight at
    // once while scrolling, and antialiased or stroked shapes cost
    // milliseconds each.
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (selected)
        painter->fillRect(cell.adjusted(2, 2, -2, -2), palette.color(QPalette::Highlight));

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
        frame(painter, target, QColor(0, 0, 0, 60));
    } else if (state == MediaLibraryModel::Thumbnail::Failed) {
        const QPixmap& icon = kindPicture(mimeType, Look::Failed, 72);
        painter->drawPixmap(
            picture.center() - QPoint(icon.width(), icon.height()) / 2 + QPoint(1, 1), icon);
    } else {
        // The picture's place, kept while it is being made.
        const QRect place = picture.adjusted(8, 20, -9, -1);
        painter->fillRect(place, palette.color(QPalette::AlternateBase));
        frame(painter, place, palette.color(QPalette::Mid));
        const QPixmap& icon = kindPicture(mimeType, Look::Waiting, 32);
        painter->drawPixmap(place.center() - QPoint(icon.width(), icon.height()) / 2 + QPoint(1, 1),
                            icon);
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
