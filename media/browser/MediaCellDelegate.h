#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>

class MediaThumbnailer;

// Draws one cell of the media browser: the file's thumbnail when it is in
// memory, else a placeholder of the cell's size with its kind's icon while
// it is being made, or the kind's icon alone when there is none to make;
// its name below. Nothing is read or decoded here.
class MediaCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int Picture = 128;
    static constexpr int Margin = 6;

    explicit MediaCellDelegate(const MediaThumbnailer& thumbnails, QObject* parent = nullptr);

    // The grid's cell: the picture, the margins and a line of the name.
    static QSize cellSize(const QFontMetrics& metrics);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    enum class Look { Waiting, Failed };
    // The kind's icon as a cell shows it, made once: an icon's disabled
    // look is worked out pixel by pixel.
    const QPixmap& kindPicture(const QString& mimeType, Look look, int size) const;

    const MediaThumbnailer& m_thumbnails;
    QIcon m_picture;
    QIcon m_movie;
    QIcon m_sound;
    mutable QHash<QString, QPixmap> m_pictures;
};
