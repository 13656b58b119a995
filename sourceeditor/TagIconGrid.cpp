#include "TagIconGrid.h"

#include "RVTagButton.h"

#include <QGridLayout>

TagIconGrid::TagIconGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("iconGrid"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(1);
    constexpr int columns = 8;
    int i = 0;
    for (const QString& symbol : symbols()) {
        auto* button = new RVTagButton(symbol, this);
        button->setFixedSize(26, 24);
        button->setToolTip(symbol);
        connect(button, &QAbstractButton::clicked, this, [this, symbol] { emit picked(symbol); });
        grid->addWidget(button, i / columns, i % columns);
        ++i;
    }
}

const QStringList& TagIconGrid::symbols()
{
    static const QStringList list = QString::fromUtf8("❖ ★ ☆ ✦ ✧ ♦ ◆ ● ○ ■ □ ▲ ▶ ◀ ▼ ✚ ✖ ✔ ✎ ✂ "
                                                      "❝ ❞ ¶ § † ‡ • ※ ⁂ ☞ ☛ ✉ ☎ ⚑ ⚐ ♪ ♫ ☀ ☁ ☂ "
                                                      "♥ ♠ ♣ ⌘ ⌂ ∞ Ω π √ ≈")
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}
