#pragma once

#include <QIcon>
#include <QToolButton>

class QMenu;

// A borderless button at the edge of a bar that pops up a menu: the tag bar's
// overflow button. It shows one icon, another while the pointer is over it
// and a third while pressed; the menu opens at the button. It never takes the
// keyboard focus, which stays in the editor its menu acts on; given the keys
// (a caller that hands them on), Space or the up and down arrows pop the menu.
class RVEdgePopUp : public QToolButton {
    Q_OBJECT
public:
    // Icons drawn for the palette: a chevron in its button text colour.
    explicit RVEdgePopUp(QWidget* parent = nullptr);
    RVEdgePopUp(const QIcon& icon, const QIcon& pressed, const QIcon& hover,
                QWidget* parent = nullptr);

    QMenu* popMenu() const { return m_menu; }
    bool isHovering() const { return m_hovering; }
    // Pops the menu at the button.
    void popUp();

    QSize sizeHint() const override { return {18, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void makeIcons();

    QMenu* m_menu;
    QIcon m_plain, m_pressed, m_hover;
    bool m_ownIcons = false;
    bool m_hovering = false;
};
