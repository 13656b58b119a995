#pragma once

#include "FolderListing.h"

#include <QAbstractItemModel>
#include <QFileSystemWatcher>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QTimer>
#include <memory>
#include <vector>

template <class Receiver> class WorkerFeed;

// The media browser's folder list: one kind's root folder (Pictures, say) as
// the single top item and the folders below it at any depth. A folder's
// folders are read off the window's thread when it is first opened, with a
// look one level further so that only a folder that holds some shows an
// arrow. A link that leads back into its own branch is followed once, then
// shown without an arrow; a folder that cannot be read is shown greyed, and
// cannot be chosen. Folders read so far are watched: one made, renamed or
// removed while the browser is open shows at once.
class MediaFolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, ReadableRole };

    explicit MediaFolderModel(QObject* parent = nullptr);
    ~MediaFolderModel() override;

    // Shows `root` and its folders.
    void setRoot(const QString& root);
    QString root() const;
    // The root's own item, the one top-level row.
    QModelIndex rootIndex() const;
    QString pathOf(const QModelIndex& index) const;
    // The item of a folder read so far, by the path it was reached by.
    QModelIndex indexOf(const QString& path) const;
    // Whether a folder is being read.
    bool isListing() const { return !m_listing.isEmpty(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The folders of the folder at `path` were read (again).
    void folderListed(const QString& path);

private:
    struct Node;
    using Feed = WorkerFeed<MediaFolderModel>;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    std::unique_ptr<Node> makeNode(const FolderListing::Folder& folder, Node* parent);
    // A link back to a folder of its own branch that was reached through a
    // link already: followed once, not again.
    static bool endsLoop(const Node& node);
    bool mayList(const Node& node) const;
    void list(Node& node);
    void take(quint64 id, const QList<FolderListing::Folder>& folders);
    void forget(Node& node);
    void changed(const QString& path);
    void listChanged();

    std::unique_ptr<Node> m_root;
    QHash<quint64, Node*> m_nodes;
    QSet<quint64> m_listing;
    quint64 m_nextId = 1;
    std::shared_ptr<Feed> m_feed;
    QFileSystemWatcher m_watcher;
    QSet<QString> m_changed;
    QTimer m_changeTurn;
    QIcon m_icon;
};
