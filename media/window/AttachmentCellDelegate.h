#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Draws the file column of the attachments window: the row's picture centred
// in a 98-pixel band at the top, and under it the file's name, centred, in
// the small font, cut at the end when it is too long. The other columns are
// drawn as usual. The font and its metrics are made once.
class AttachmentCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int PictureBand = 98;

    explicit AttachmentCellDelegate(QObject* parent = nullptr);
    ~AttachmentCellDelegate() override;

    // The height of every row: the picture band and one line of text.
    int rowHeight() const;
    const QFont& textFont() const { return m_font; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont m_font;
    int m_lineHeight = 0;
};
