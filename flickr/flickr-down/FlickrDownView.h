#pragma once

#include <QWidget>

class MUPhotoView;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The photo browser's sheet, built in code: the five streams as a segmented
// row, the chooser of the stream shown, Fetch, the grid, Previous and Next,
// the busy indicator and the status line, Cancel and Insert. It only holds
// the widgets; FlickrDownObject drives them.
class FlickrDownView : public QWidget {
    Q_OBJECT
public:
    enum Segment { OwnPhotos = 0, Contact = 1, Set = 2, Group = 3, Tags = 4 };
    static constexpr int segmentCount = 5;

    explicit FlickrDownView(QWidget* parent = nullptr);

    // The size the sheet opens at: the one kept from before, then the one it
    // was last left at.
    void setPreferredSize(const QSize& size) { m_preferred = size; }
    // Its size now, or the one it was last left at; invalid before either.
    QSize keptSize() const { return isVisible() ? size() : m_preferred; }
    QSize sizeHint() const override;
    // The sheet's height is the user's: the status line's wrapping does not
    // decide it.
    bool hasHeightForWidth() const override { return false; }

    QButtonGroup* segments() const { return m_segments; }
    QToolButton* segmentButton(int segment) const;
    QStackedWidget* choosers() const { return m_choosers; }
    QComboBox* contactBox() const { return m_contactBox; }
    QComboBox* setBox() const { return m_setBox; }
    QComboBox* groupBox() const { return m_groupBox; }
    QLineEdit* tagBox() const { return m_tagBox; }
    QPushButton* fetchButton() const { return m_fetch; }
    MUPhotoView* photoView() const { return m_photoView; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QProgressBar* busyIndicator() const { return m_busy; }
    QLabel* pageBox() const { return m_pageBox; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QSize m_preferred;
    QButtonGroup* m_segments = nullptr;
    QStackedWidget* m_choosers = nullptr;
    QComboBox* m_contactBox = nullptr;
    QComboBox* m_setBox = nullptr;
    QComboBox* m_groupBox = nullptr;
    QLineEdit* m_tagBox = nullptr;
    QPushButton* m_fetch = nullptr;
    MUPhotoView* m_photoView = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_pageBox = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_cancel = nullptr;
};
