#include "RVEdgePopUp.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

QIcon chevron(const QColor& colour, const QColor& back)
{
    QPixmap pixmap(QSize(18, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (back.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(back);
        painter.drawRoundedRect(QRectF(1, 2, 16, 16), 3, 3);
    }
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    for (const qreal x : {5.0, 9.5}) {
        QPainterPath path;
        path.moveTo(x, 6.5);
        path.lineTo(x + 3.5, 10);
        path.lineTo(x, 13.5);
        painter.drawPath(path);
    }
    return QIcon(pixmap);
}

} // namespace

RVEdgePopUp::RVEdgePopUp(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    m_ownIcons = true;
    makeIcons();
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setObjectName(QStringLiteral("overflowButton"));
    setAttribute(Qt::WA_Hover);
}

RVEdgePopUp::RVEdgePopUp(const QIcon& icon, const QIcon& pressed, const QIcon& hover,
                         QWidget* parent)
    : QToolButton(parent), m_menu(new QMenu(this)), m_plain(icon), m_pressed(pressed),
      m_hover(hover)
{
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover);
}

void RVEdgePopUp::makeIcons()
{
    const QPalette& colours = palette();
    m_plain = chevron(colours.color(QPalette::ButtonText), {});
    QColor wash = colours.color(QPalette::ButtonText);
    wash.setAlphaF(0.12);
    m_hover = chevron(colours.color(QPalette::ButtonText), wash);
    m_pressed =
        chevron(colours.color(QPalette::HighlightedText), colours.color(QPalette::Highlight));
}

void RVEdgePopUp::popUp()
{
    // The menu may fill itself as it is about to show.
    if (isEnabled())
        showMenu();
}

void RVEdgePopUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QIcon& shown = isDown() ? m_pressed : m_hovering ? m_hover : m_plain;
    shown.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void RVEdgePopUp::enterEvent(QEnterEvent* event)
{
    if (isEnabled()) {
        m_hovering = true;
        update();
    }
    QToolButton::enterEvent(event);
}

void RVEdgePopUp::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QToolButton::leaveEvent(event);
}

void RVEdgePopUp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Up ||
        event->key() == Qt::Key_Down) {
        popUp();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void RVEdgePopUp::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && m_ownIcons)
        makeIcons();
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_hovering = false;
    QToolButton::changeEvent(event);
}
