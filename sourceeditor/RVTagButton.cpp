#include "RVTagButton.h"

#include "RVTagButtonCell.h"

#include <QPainter>

RVTagButton::RVTagButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setAlternateTitle(text);
}

void RVTagButton::setAlternateTitle(const QString& text)
{
    m_label = RVTagButtonCell::labelFor(text);
    setText(m_label);
    update();
}

void RVTagButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RVTagButtonCell::paintFace(painter, *this, rect(), m_label, isEnabled(),
                               isDown() || isChecked(), underMouse());
}
