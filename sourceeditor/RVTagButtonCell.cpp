#include "RVTagButtonCell.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTextBoundaryFinder>
#include <QWidget>

QString RVTagButtonCell::labelFor(const QString& icon)
{
    const QString trimmed = icon.trimmed();
    if (trimmed.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size());
}

void RVTagButtonCell::paintFace(QPainter& painter, const QWidget& widget, const QRect& rect,
                                const QString& label, bool enabled, bool pressed, bool hovered)
{
    QStyleOptionToolButton option;
    option.initFrom(&widget);
    option.rect = rect;
    option.state = QStyle::State_Raised | QStyle::State_AutoRaise;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    else
        option.state &= ~QStyle::State_Enabled;
    if (pressed)
        option.state |= QStyle::State_Sunken | QStyle::State_On;
    if (hovered && enabled)
        option.state |= QStyle::State_MouseOver;
    // A face that shows without a hover too: a bevel, not the flat auto-raise.
    option.state &= ~QStyle::State_AutoRaise;
    widget.style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, &widget);

    QFont font = widget.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    painter.setPen(widget.palette().color(group, QPalette::ButtonText));
    const QRect text = pressed ? rect.translated(0, 1) : rect;
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, label);
}
