#include "ToolbarIcons.h"

#include <QWidget>

namespace ToolbarIcons {

QIcon themed(const QString& themeName, const QString& fallbackPath)
{
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return QIcon(fallbackPath);
}

QIcon themed(const QString& themeName, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return widget->style()->standardIcon(fallback, nullptr, widget);
}

} // namespace ToolbarIcons
