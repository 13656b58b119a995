#include "MediaFolderModel.h"

#include "WorkerFeed.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QThreadPool>
#include <functional>
#include <utility>

namespace {

// Changes of a folder come in bursts (a copy of many files): read once after.
constexpr int ChangeSettleMs = 100;

} // namespace

struct MediaFolderModel::Node {
    quint64 id = 0;
    FolderListing::Folder folder;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    int row = 0;
    bool listed = false;  // its folders are read
    bool loopEnd = false; // a link not followed again (see endsLoop)
};

MediaFolderModel::MediaFolderModel(QObject* parent)
    : QAbstractItemModel(parent), m_feed(std::make_shared<Feed>(this)),
      m_icon(QIcon::fromTheme(QStringLiteral("folder"),
                              QApplication::style()->standardIcon(QStyle::SP_DirIcon)))
{
    m_changeTurn.setSingleShot(true);
    m_changeTurn.setInterval(ChangeSettleMs);
    connect(&m_changeTurn, &QTimer::timeout, this, &MediaFolderModel::listChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &MediaFolderModel::changed);
}

MediaFolderModel::~MediaFolderModel()
{
    m_feed->leave();
}

void MediaFolderModel::setRoot(const QString& root)
{
    beginResetModel();
    if (m_root)
        forget(*m_root);
    m_root.reset();
    m_listing.clear();
    if (!root.isEmpty()) {
        const QString path = QDir::cleanPath(root);
        FolderListing::Folder folder;
        folder.name = QDir(path).dirName();
        folder.path = path;
        const QFileInfo info(path);
        folder.canonical = info.canonicalFilePath();
        folder.readable = info.isDir() && info.isReadable() && info.isExecutable();
        // Until its folders are read: the arrow shows, and goes if it holds none.
        folder.hasSubfolders = folder.readable;
        m_root = makeNode(folder, nullptr);
    }
    endResetModel();
    if (m_root && mayList(*m_root))
        list(*m_root);
}

QString MediaFolderModel::root() const
{
    return m_root ? m_root->folder.path : QString();
}

QModelIndex MediaFolderModel::rootIndex() const
{
    return m_root ? createIndex(0, 0, m_root.get()) : QModelIndex();
}

QString MediaFolderModel::pathOf(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node ? node->folder.path : QString();
}

QModelIndex MediaFolderModel::indexOf(const QString& path) const
{
    const QString wanted = QDir::cleanPath(path);
    for (const Node* node : m_nodes) {
        if (node->folder.path == wanted)
            return indexOfNode(node);
    }
    return {};
}

MediaFolderModel::Node* MediaFolderModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex MediaFolderModel::indexOfNode(const Node* node) const
{
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

std::unique_ptr<MediaFolderModel::Node>
MediaFolderModel::makeNode(const FolderListing::Folder& folder, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->id = m_nextId++;
    node->folder = folder;
    node->parent = parent;
    node->loopEnd = endsLoop(*node);
    m_nodes.insert(node->id, node.get());
    return node;
}

bool MediaFolderModel::endsLoop(const Node& node)
{
    // Reaching the folder of a link above it again: that link was followed
    // once already. A branch so holds each folder twice at most.
    for (const Node* up = node.parent; up; up = up->parent) {
        if (up->folder.link && up->folder.canonical == node.folder.canonical)
            return true;
    }
    return false;
}

bool MediaFolderModel::mayList(const Node& node) const
{
    return node.folder.readable && !node.loopEnd;
}

void MediaFolderModel::list(Node& node)
{
    if (m_listing.contains(node.id))
        return;
    m_listing.insert(node.id);
    const quint64 id = node.id;
    const QString path = node.folder.path;
    QThreadPool::globalInstance()->start([feed = m_feed, id, path] {
        if (feed->left().load())
            return;
        const QList<FolderListing::Folder> folders = FolderListing::subfolders(path);
        feed->post([id, folders](MediaFolderModel& model) { model.take(id, folders); });
    });
}

void MediaFolderModel::take(quint64 id, const QList<FolderListing::Folder>& folders)
{
    m_listing.remove(id);
    Node* node = m_nodes.value(id);
    if (!node)
        return;
    const QModelIndex parent = indexOfNode(node);
    if (!node->listed && node->children.empty()) {
        // The first reading: all at once.
        if (!folders.isEmpty()) {
            beginInsertRows(parent, 0, int(folders.size()) - 1);
            for (const FolderListing::Folder& folder : folders) {
                node->children.push_back(makeNode(folder, node));
                node->children.back()->row = int(node->children.size()) - 1;
            }
            endInsertRows();
        }
    } else {
        // Again after a change: both lists are in the same order, so one walk
        // takes out what went and puts in what came, keeping what stayed
        // (opened, with its folders) in its place.
        QSet<QString> names;
        for (const FolderListing::Folder& folder : folders)
            names.insert(folder.name);
        qsizetype at = 0;
        for (const FolderListing::Folder& folder : folders) {
            while (at < qsizetype(node->children.size()) &&
                   !names.contains(node->children[at]->folder.name)) {
                beginRemoveRows(parent, int(at), int(at));
                forget(*node->children[at]);
                node->children.erase(node->children.begin() + at);
                for (qsizetype i = at; i < qsizetype(node->children.size()); ++i)
                    node->children[i]->row = int(i);
                endRemoveRows();
            }
            if (at < qsizetype(node->children.size()) &&
                node->children[at]->folder.name == folder.name) {
                Node& kept = *node->children[at];
                const bool readable = kept.folder.readable;
                const bool holds = kept.folder.hasSubfolders;
                kept.folder.readable = folder.readable;
                kept.folder.hasSubfolders = folder.hasSubfolders;
                if (readable != folder.readable || holds != folder.hasSubfolders) {
                    const QModelIndex changed = indexOfNode(&kept);
                    emit dataChanged(changed, changed);
                }
            } else {
                beginInsertRows(parent, int(at), int(at));
                node->children.insert(node->children.begin() + at, makeNode(folder, node));
                for (qsizetype i = at; i < qsizetype(node->children.size()); ++i)
                    node->children[i]->row = int(i);
                endInsertRows();
            }
            ++at;
        }
        if (at < qsizetype(node->children.size())) {
            beginRemoveRows(parent, int(at), int(node->children.size()) - 1);
            for (qsizetype i = at; i < qsizetype(node->children.size()); ++i)
                forget(*node->children[i]);
            node->children.erase(node->children.begin() + at, node->children.end());
            endRemoveRows();
        }
    }
    node->listed = true;
    node->folder.hasSubfolders = !node->children.empty();
    if (!m_watcher.directories().contains(node->folder.path))
        m_watcher.addPath(node->folder.path);
    // Its arrow shows whether it holds folders now.
    emit dataChanged(parent, parent);
    emit folderListed(node->folder.path);
}

void MediaFolderModel::forget(Node& node)
{
    for (const std::unique_ptr<Node>& child : node.children)
        forget(*child);
    if (node.listed) {
        // Another item may show the same folder by the same path: kept then.
        bool shared = false;
        for (const Node* other : std::as_const(m_nodes)) {
            if (other != &node && other->listed && other->folder.path == node.folder.path) {
                shared = true;
                break;
            }
        }
        if (!shared)
            m_watcher.removePath(node.folder.path);
    }
    m_nodes.remove(node.id);
    m_listing.remove(node.id);
}

void MediaFolderModel::changed(const QString& path)
{
    m_changed.insert(QDir::cleanPath(path));
    if (!m_changeTurn.isActive())
        m_changeTurn.start();
}

void MediaFolderModel::listChanged()
{
    const QSet<QString> paths = std::exchange(m_changed, {});
    QList<Node*> again;
    for (Node* node : std::as_const(m_nodes)) {
        if (node->listed && paths.contains(node->folder.path))
            again.append(node);
    }
    for (Node* node : again)
        list(*node);
}

QModelIndex MediaFolderModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && m_root ? createIndex(0, 0, m_root.get()) : QModelIndex();
    const Node* node = nodeOf(parent);
    if (!node || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[row].get());
}

QModelIndex MediaFolderModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOfNode(node->parent) : QModelIndex();
}

int MediaFolderModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int MediaFolderModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant MediaFolderModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->folder.name;
    case Qt::DecorationRole:
        return m_icon;
    case Qt::ToolTipRole:
        return node->folder.readable ? QDir::toNativeSeparators(node->folder.path)
                                     : tr("\u201c%1\u201d cannot be read.").arg(node->folder.name);
    case PathRole:
        return node->folder.path;
    case ReadableRole:
        return node->folder.readable;
    default:
        return {};
    }
}

Qt::ItemFlags MediaFolderModel::flags(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // A folder that cannot be read shows greyed, and cannot be chosen.
    Qt::ItemFlags flags =
        node->folder.readable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    if (!mayList(*node))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool MediaFolderModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root != nullptr;
    const Node* node = nodeOf(parent);
    if (!node || !mayList(*node))
        return false;
    return node->listed ? !node->children.empty() : node->folder.hasSubfolders;
}

bool MediaFolderModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    return node && mayList(*node) && !node->listed && !m_listing.contains(node->id);
}

void MediaFolderModel::fetchMore(const QModelIndex& parent)
{
    if (Node* node = nodeOf(parent); node && mayList(*node) && !node->listed)
        list(*node);
}
