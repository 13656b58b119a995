#include "RichStyleBar.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {

bool isAlignment(EditorFormat style)
{
    return style == EditorFormat::AlignLeft || style == EditorFormat::Justify ||
           style == EditorFormat::AlignCenter || style == EditorFormat::AlignRight;
}

} // namespace

RichStyleBar::RichStyleBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    addButton(EditorFormat::Bold, QStringLiteral("format-text-bold"), tr("B"), tr("Bold"));
    addButton(EditorFormat::Italic, QStringLiteral("format-text-italic"), tr("I"), tr("Italic"));
    addButton(EditorFormat::Underline, QStringLiteral("format-text-underline"), tr("U"),
              tr("Underline"));
    layout->addSpacing(8);
    addButton(EditorFormat::AlignLeft, QStringLiteral("format-justify-left"), tr("Left"),
              tr("Align Left"));
    addButton(EditorFormat::Justify, QStringLiteral("format-justify-fill"), tr("Justify"),
              tr("Justify"));
    addButton(EditorFormat::AlignCenter, QStringLiteral("format-justify-center"), tr("Center"),
              tr("Center"));
    addButton(EditorFormat::AlignRight, QStringLiteral("format-justify-right"), tr("Right"),
              tr("Align Right"));
    layout->addSpacing(8);
    addButton(EditorFormat::BlockQuote, QStringLiteral("format-indent-more"), tr("Quote"),
              tr("Block Quote"));
    addButton(EditorFormat::NumberedList, QStringLiteral("format-list-ordered"), tr("1."),
              tr("Numbered List"));
    addButton(EditorFormat::BulletedList, QStringLiteral("format-list-unordered"), tr("\u2022"),
              tr("Bulleted List"));
    layout->addStretch(1);

    QFont font = button(EditorFormat::Bold)->font();
    font.setBold(true);
    button(EditorFormat::Bold)->setFont(font);
    font = button(EditorFormat::Italic)->font();
    font.setItalic(true);
    button(EditorFormat::Italic)->setFont(font);
    font = button(EditorFormat::Underline)->font();
    font.setUnderline(true);
    button(EditorFormat::Underline)->setFont(font);
}

void RichStyleBar::addButton(EditorFormat style, const QString& iconName, const QString& text,
                             const QString& toolTip)
{
    auto* button = new QToolButton(this);
    button->setCheckable(true);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // the caret stays in the editor
    const QIcon icon = QIcon::fromTheme(iconName);
    if (!icon.isNull() && style != EditorFormat::Bold && style != EditorFormat::Italic &&
        style != EditorFormat::Underline) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    connect(button, &QToolButton::clicked, this, [this, style] { buttonPressed(style); });
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    m_buttons.insert(style, button);
}

void RichStyleBar::buttonPressed(EditorFormat style)
{
    QToolButton* pressed = m_buttons.value(style);
    if (isAlignment(style)) {
        // Alignment buttons act as a group: the pressed one is on in any case.
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
            if (isAlignment(it.key()))
                it.value()->setChecked(it.key() == style);
        }
        emit styleRequested(style, true);
        return;
    }
    emit styleRequested(style, pressed->isChecked());
}

bool RichStyleBar::isOn(EditorFormat style) const
{
    QToolButton* b = m_buttons.value(style);
    return b && b->isChecked();
}

void RichStyleBar::showState(const RichSelectionState& state, const QString& defaultAlignment)
{
    QString alignment = state.alignment;
    if (alignment.isEmpty())
        alignment = defaultAlignment;
    if (alignment.isEmpty())
        alignment = QStringLiteral("left");
    const auto set = [&](EditorFormat style, bool on) { m_buttons.value(style)->setChecked(on); };
    set(EditorFormat::AlignLeft, alignment == QLatin1String("left"));
    set(EditorFormat::Justify, alignment == QLatin1String("justify"));
    set(EditorFormat::AlignCenter, alignment == QLatin1String("center"));
    set(EditorFormat::AlignRight, alignment == QLatin1String("right"));
    set(EditorFormat::Bold, state.bold);
    set(EditorFormat::Italic, state.italic);
    set(EditorFormat::Underline, state.underline);
    set(EditorFormat::BlockQuote, state.blockquote);
    set(EditorFormat::NumberedList, state.orderedList);
    set(EditorFormat::BulletedList, state.unorderedList);
}

void RichStyleBar::setButtonsEnabled(bool enabled)
{
    for (QToolButton* b : std::as_const(m_buttons))
        b->setEnabled(enabled);
}
