#pragma once

#include <QSortFilterProxyModel>
#include <memory>

class FolderIconProvider;
class QFileSystemModel;

// The media browser's folder list: one kind's root folder (Pictures, say) as
// the single top item and the folders below it, read by a QFileSystemModel
// as they are opened. Folders only; hidden ones stay out.
class MediaFolderModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit MediaFolderModel(QObject* parent = nullptr);
    ~MediaFolderModel() override;

    // Shows `root` and its folders.
    void setRoot(const QString& root);
    QString root() const { return m_root; }
    // The index above the root (the view's root index) and the root's own.
    QModelIndex top() const;
    QModelIndex rootIndex() const;
    QString pathOf(const QModelIndex& index) const;
    QModelIndex indexOf(const QString& path) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::unique_ptr<FolderIconProvider> m_icons;
    QFileSystemModel* m_folders;
    QString m_root;
    QString m_above;
};
