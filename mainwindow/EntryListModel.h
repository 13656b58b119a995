#pragma once

#include "Blog.h"
#include "BlogLightIndex.h"
#include "ModelTypes.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The entries of the selected blogs as the list shows them: title and date
// (Today, Yesterday, or the short date, and the time), blog after blog in
// each blog's own order; the entries table arranges them (EntryArrayController).
//
// It follows the blogs row by row: an entry added or removed is one inserted
// or removed row, so views keep their selection, and a change of an entry's
// stored value is a change of its row. Rows drag as the entries' payload for
// a drop on a blog.
//
// A blog whose entries are not read yet is listed from the index kept
// beside its folder (title, date, flag) while it reads them in the
// background; the entries then take those rows' places. A blog the list
// stops showing lets go of its entries a while later, when nothing else
// needs them (Blog::unloadEntries).
class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, DateColumn, ColumnCount };
    static constexpr int EntryRole = Qt::UserRole + 1;
    // What a click on each of the entry's switches would do, as their tool
    // tips say it: comments, trackbacks, draft or publish, notifications.
    static constexpr int CommentTooltipRole = Qt::UserRole + 2;
    static constexpr int TrackbackTooltipRole = Qt::UserRole + 3;
    static constexpr int DraftTooltipRole = Qt::UserRole + 4;
    static constexpr int NotifyTooltipRole = Qt::UserRole + 5;

    // The texts a search looks at, lower-cased; `tags` holds the titles of the
    // entry's tags, one to a line.
    struct SearchTexts {
        QString title, body, extended, summary, keywords, tags;
    };

    explicit EntryListModel(QObject* parent = nullptr);
    ~EntryListModel() override;

    // Follows these blogs' entries: the selected blog, or an account's blogs.
    void setBlogs(const QList<Blog*>& blogs);
    QList<Blog*> blogs() const;
    // How a blog listed from its index has its entries read in the
    // background: by default begun at once; the main window's list has them
    // begun once it has painted those rows.
    void setLoadStarter(std::function<void(Blog*)> starter) { m_loadStarter = std::move(starter); }

    Entry* entryAt(int row) const;
    // Null outside; the row's own, valid until the rows change.
    const EntryPtr& entryPtrAt(int row) const;
    int rowOf(const Entry* entry) const;
    // Whether the row is listed from a blog's index, its entry not read yet.
    bool isLightRow(int row) const;
    // The entry's flag bits, also of a row listed from the index.
    int flagAt(int row) const;

    // How long a blog no longer shown keeps its entries (milliseconds).
    static int unloadDelay();
    static void setUnloadDelay(int milliseconds);

    // What arranging reads, made on first use after each change of the entry.
    const SearchTexts& searchTextsAt(int row) const;
    // Collation keys of the title and the identifier: letter case ignored,
    // numbers by value, by the user's locale.
    const QCollatorSortKey& titleKeyAt(int row) const;
    const QCollatorSortKey& identifierKeyAt(int row) const;
    // The entry's date as milliseconds since 1970.
    qint64 dateKeyAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    // The followed blogs changed (setBlogs), or a followed blog's categories did.
    void blogsChanged();
    void categoriesChanged();
    // Rows listed from a blog's index hold its entries now (their values
    // changed, their number did not).
    void rowsLoaded();
    // A blog no longer shown was asked to let go of its entries, and did or not.
    void unloadTried(QObject* blog, bool letGo);

private:
    struct Keys;
    struct Row {
        EntryPtr entry;
        const BlogLightIndex::Row* light = nullptr; // while the entry is not read
        mutable std::unique_ptr<Keys> keys;
        // The entry's date (dateKeyAt), kept here: a sort compares it some
        // 14 times a row, and reading it from each entry misses the cache.
        qint64 date = 0;
    };

    void reload();
    void follow(Blog* blog);
    int blogIndex(const Blog* blog) const;
    int offsetOf(int blogIndex) const;
    static Row makeRow(const EntryPtr& entry);
    void entryChanged(const Entry* entry);
    void blogLoaded(Blog* blog);
    // Lets the blogs no longer shown go, a while later.
    void scheduleUnload(const QList<Blog*>& left);
    Keys& keysAt(int row) const;

    void blogAboutToInsert(Blog* blog, int first, int last);
    void blogInserted(Blog* blog, int first, int last);
    void blogAboutToRemove(Blog* blog, int first, int last);
    void blogRemoved(Blog* blog, int first, int last);

    QList<QPointer<Blog>> m_blogs;
    std::function<void(Blog*)> m_loadStarter;
    QList<const Blog*> m_blogAddresses; // to recognise a blog that is going
    QList<int> m_counts;                // rows of each followed blog
    // The index rows a followed blog is listed from, while it reads its entries.
    QList<std::shared_ptr<const BlogLightIndex::Rows>> m_light;
    QList<QMetaObject::Connection> m_watches;
    std::vector<Row> m_rows;
    mutable QHash<const Entry*, int> m_rowIndex;
    mutable bool m_rowIndexDirty = true;
    // A row change announced as about to happen, not yet done.
    std::optional<std::pair<int, int>> m_pending;
};
