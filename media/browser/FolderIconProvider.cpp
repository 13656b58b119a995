#include "FolderIconProvider.h"

#include <QApplication>
#include <QStyle>

FolderIconProvider::FolderIconProvider()
    : m_folder(QIcon::fromTheme(QStringLiteral("folder"),
                                QApplication::style()->standardIcon(QStyle::SP_DirIcon)))
{
}

QIcon FolderIconProvider::icon(IconType) const
{
    return m_folder;
}

QIcon FolderIconProvider::icon(const QFileInfo&) const
{
    return m_folder;
}

QString FolderIconProvider::type(const QFileInfo&) const
{
    return QString();
}
