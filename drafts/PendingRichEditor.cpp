#include "PendingRichEditor.h"

#include <QPaintEvent>

PendingRichEditor::PendingRichEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pendingRichEditor"));
    setFocusPolicy(Qt::StrongFocus);
}

void PendingRichEditor::setContent(const QString& content)
{
    m_content = content;
    m_hasContent = true;
}

void PendingRichEditor::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!std::exchange(m_painted, true))
        emit painted();
}
