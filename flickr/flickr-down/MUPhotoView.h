#pragma once

#include "MUPhoto.h"
#include "MUShadowCache.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QStaticText>
#include <QTimer>
#include <functional>
#include <memory>

// A scrolling grid of photos in square cells, with optional captions, one
// photo selectable with the mouse or the keys. Each picture is scaled once to
// the size it is drawn at and kept; its drop shadow is made once per size and
// drawn as a picture. While the photo size or the spacing changes it draws
// the kept pictures quickly and, once nothing has changed for a second,
// draws them again at full quality.
class MUPhotoView : public QAbstractScrollArea {
    Q_OBJECT

public:
    using Photos = QList<std::shared_ptr<MUPhoto>>;

    explicit MUPhotoView(QWidget* parent = nullptr);
    ~MUPhotoView() override;

    // A new list: the selection goes, the kept pictures go, and the view goes
    // back to the top unless the list has as many photos as before.
    void setPhotosArray(const Photos& photos);
    const Photos& photosArray() const { return m_photos; }
    // The picture or title of one photo changed: only its cell is drawn again.
    void photoChanged(int index);
    int photoCount() const { return int(m_photos.size()); }
    QImage photoAtIndex(int index) const;
    QString titleAtIndex(int index) const;

    int selectedPhotoIndex() const { return m_selectedPhotoIndex; }
    void setSelectedPhotoIndex(int index);
    bool hasSelection() const { return m_selectedPhotoIndex >= 0; }

    bool showCaptions() const { return m_showCaptions; }
    void setShowCaptions(bool show);
    QColor backgroundColor() const { return m_backgroundColor; }
    // Also picks the selection box's colour and the captions' to stand out on it.
    void setBackgroundColor(const QColor& color);
    QColor shadowBoxColor() const { return m_shadowBoxColor; }
    void setUseShadowBorder(bool use);
    void setUseOutlineBorder(bool use);
    void setUseBorderSelection(bool use);
    void setUseShadowSelection(bool use);
    void setUseHighQualityResize(bool use);
    void setSelectionBorderColor(const QColor& color);
    void setBorderOutlineColor(const QColor& color);

    double photoSize() const { return m_photoSize; }
    void setPhotoSize(double size);
    double photoVerticalSpacing() const { return m_photoVerticalSpacing; }
    void setPhotoVerticalSpacing(double spacing);
    double photoHorizontalSpacing() const { return m_photoHorizontalSpacing; }
    void setPhotoHorizontalSpacing(double spacing);

    // The layout of the current width.
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    QSizeF gridSize() const { return m_gridSize; }
    // The height all rows take (at least the visible height).
    double contentHeight() const { return m_contentHeight; }
    // In the grid's own coordinates (0 at the top of the first row).
    QRectF gridRectAtIndex(int index) const;
    QRectF photoRectAtIndex(int index) const;
    QRectF titleRectAtIndex(int index) const;
    int indexAtPoint(const QPointF& point) const;
    // The photos whose cells show, first and last; (-1, -1) for none.
    std::pair<int, int> visibleRange() const;
    // The caption as drawn in `width`: the middle given up to "..." as needed.
    QString elidedTitle(const QString& title, double width) const;
    QFont captionFont() const;

    // Fast drawing: a change of size or spacing starts it; a check every
    // 0.5 s ends it once over a second has passed since the last change.
    bool isDonePhotoResizing() const { return m_isDonePhotoResizing; }
    QTimer& photoResizeTimer() { return m_photoResizeTimer; }
    // For tests: the clock the settling is measured on, in milliseconds.
    void setClock(std::function<qint64()> clock);
    void checkPhotoResizeSettled();

signals:
    void selectionChanged(int index);
    void hasSelectionChanged(bool hasSelection);
    // The visible photos are others (scrolled, resized, a new list).
    void visibleRangeChanged(int first, int last);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Kept {
        QPixmap pixmap;      // the picture at the size it was last drawn, in device pixels
        qint64 key = 0;      // the QImage it was made from
        QStaticText caption; // elided for captionWidth, laid out once
        double captionWidth = -1;
        // The picture with its shadow on the background, one opaque picture
        // to copy: kept for the photos shown lately only.
        QPixmap framed;
        QRgb framedOn = 0;
    };

    void updateGridAndFrame();
    void startFastDrawing();
    void changeLayoutKeepingPlace(const std::function<void()>& change);
    void scrollToIndex(int index);
    void scrollToY(double y);
    void announceVisibleRange();
    double captionHeight() const;
    QSizeF drawnPhotoSize(const QImage& image) const;
    void drawPhoto(QPainter& painter, int index, const QPointF& offset);
    void drawPlaceholder(QPainter& painter, const QRectF& photoRect) const;
    const QPixmap& keptPicture(int index, const QImage& image, const QSizeF& size, qreal dpr);
    const QPixmap& framedPicture(int index, const QImage& image, const QRectF& area,
                                 const QRectF& photo, qreal dpr);
    void usePaletteColors();

    Photos m_photos;
    QList<Kept> m_kept;
    MUShadowCache m_shadows;
    QList<int> m_framedOrder; // the photos with a framed picture, oldest first
    int m_selectedPhotoIndex = -1;
    bool m_useHighQualityResize = true;
    bool m_showCaptions = false;
    QColor m_backgroundColor;
    bool m_backgroundFromPalette = true;
    bool m_useShadowBorder = true;
    bool m_useOutlineBorder = false;
    QColor m_borderOutlineColor = QColor::fromRgbF(0.5, 0.5, 0.5);
    bool m_useBorderSelection = true;
    bool m_useShadowSelection = false;
    QColor m_selectionBorderColor;
    bool m_selectionColorFromPalette = true;
    QColor m_shadowBoxColor;
    QColor m_captionColor;
    QColor m_placeholderColor;
    double m_selectionBorderWidth = 3.0;
    double m_photoSize = 180.0;
    double m_photoVerticalSpacing = 25.0;
    double m_photoHorizontalSpacing = 25.0;
    QSizeF m_gridSize;
    int m_columns = 0;
    int m_rows = 0;
    double m_contentHeight = 0;
    QTimer m_photoResizeTimer;
    qint64 m_photoResizeTime = 0;
    bool m_isDonePhotoResizing = true;
    std::function<qint64()> m_clock;
    std::pair<int, int> m_lastVisible{-1, -1};
};
