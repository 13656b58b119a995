#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>

// Toolbar pictures: the desktop icon theme's where it has one of that name,
// else a picture of our own resources.
namespace ToolbarIcons {

QIcon themed(const QString& themeName, const QString& fallbackPath);
// The same with the style's own picture in place of ours. The style's is read
// only when the theme has none: reading it loads every image plug-in.
QIcon themed(const QString& themeName, QStyle::StandardPixmap fallback, const QWidget* widget);

} // namespace ToolbarIcons
