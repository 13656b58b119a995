#include "MediaFolderModel.h"

#include "FolderIconProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>

MediaFolderModel::~MediaFolderModel()
{
    // The file system model asks the provider until it goes.
    delete m_folders;
}

MediaFolderModel::MediaFolderModel(QObject* parent)
    : QSortFilterProxyModel(parent), m_icons(std::make_unique<FolderIconProvider>()),
      m_folders(new QFileSystemModel(this))
{
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    m_folders->setIconProvider(m_icons.get());
    setSourceModel(m_folders);
    setRecursiveFilteringEnabled(false);
    sort(0);
}

void MediaFolderModel::setRoot(const QString& root)
{
    m_root = QDir::cleanPath(root);
    const QFileInfo info(m_root);
    m_above = info.dir().path() == m_root ? QString() : info.dir().path();
    m_folders->setRootPath(m_above.isEmpty() ? m_root : m_above);
    invalidateFilter();
}

QModelIndex MediaFolderModel::top() const
{
    return mapFromSource(m_folders->index(m_above.isEmpty() ? m_root : m_above));
}

QModelIndex MediaFolderModel::rootIndex() const
{
    return mapFromSource(m_folders->index(m_root));
}

QString MediaFolderModel::pathOf(const QModelIndex& index) const
{
    return m_folders->filePath(mapToSource(index));
}

QModelIndex MediaFolderModel::indexOf(const QString& path) const
{
    return mapFromSource(m_folders->index(path));
}

bool MediaFolderModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = m_folders->index(sourceRow, 0, sourceParent);
    const QString path = m_folders->filePath(index);
    // Beside the root: only the root itself.
    if (!m_above.isEmpty() && m_folders->filePath(sourceParent) == m_above)
        return path == m_root;
    return !m_folders->fileInfo(index).isHidden();
}
