#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QMimeData;
template <class Receiver> class WorkerFeed;

// The media of one folder of one kind, as the media browser lists them: the
// folder's own files (never its subfolders') whose type, told by its name
// (shared-mime-info), is a sound, a picture or a movie, in natural order
// ("2" before "10"), each with its caption once known and whether its
// thumbnail is shown, waited for or could not be made (the thumbnails
// themselves stay with MediaThumbnailer, whose memory is bounded).
//
// The folder is listed on a worker thread. Its rows arrive in batches as the
// folder is read, the first small, so the first screen shows at once and a
// folder of a hundred thousand files leaves the window live; once all are
// read they take their natural order in one step (the selection kept). Rows
// drag out as their files' addresses (text/uri-list).
class MediaLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Audio, Photos, Movies };
    enum Role {
        PathRole = Qt::UserRole + 1,
        CaptionRole, // the caption read from the file, or empty while unknown
        StateRole,   // Thumbnail
        MimeTypeRole,
    };
    enum class Thumbnail { Waiting, Shown, Failed };

    // Rows a batch brings at most; the first brings fewer.
    static constexpr int BatchSize = 2000;
    static constexpr int FirstBatchSize = 256;

    explicit MediaLibraryModel(QObject* parent = nullptr);
    ~MediaLibraryModel() override;

    // Where each kind's media are at first: the user's Music, Pictures and
    // Videos folders (QStandardPaths).
    static QString defaultRoot(Kind kind);
    // Whether a file of that MIME type belongs to the kind.
    static bool isOfKind(const QString& mimeType, Kind kind);

    // Lists `folder`'s media of `kind` anew; rows of the folder shown before go.
    void setFolder(const QString& folder, Kind kind);
    QString folder() const { return m_folder; }
    Kind kind() const { return m_kind; }
    // Whether the listing is still bringing rows or has yet to sort them.
    bool isListing() const { return m_listing; }

    // The row of that file, or -1.
    int rowOf(const QString& path) const;
    QString pathAt(int row) const;
    void setThumbnailState(const QString& path, Thumbnail state);
    void setCaption(const QString& path, const QString& caption);
    // Whether the caption of the row was read (it may be empty all the same).
    bool hasCaption(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    struct Row {
        QString path;
        QString name;
        QString mimeType;
        QString caption;
        bool captionRead = false;
        Thumbnail state = Thumbnail::Waiting;
    };
    // One folder's media read from disk in the folder's order; `batch` hears
    // each batch as it is read (the first FirstBatchSize rows, then
    // BatchSize each). Files are told apart by their names: none is opened
    // or asked for its times.
    static QList<Row> list(const QString& folder, Kind kind,
                           const std::atomic<bool>* cancelled = nullptr,
                           const std::function<void(const QList<Row>& batch)>& batch = {});
    // The natural order of the rows: the row to stand first, second, ….
    static QList<int> naturalOrder(const QList<Row>& rows);

signals:
    // All rows of the folder have arrived, in their order.
    void listed();

private:
    using Feed = WorkerFeed<MediaLibraryModel>;
    void receive(quint64 generation, const QList<Row>& rows);
    void reorder(quint64 generation, const QList<int>& order);

    QString m_folder;
    Kind m_kind = Kind::Photos;
    QList<Row> m_rows;
    QHash<QString, int> m_rowByPath;
    // Thumbnail states told while listing, for rows yet to arrive.
    QHash<QString, Thumbnail> m_earlyStates;
    quint64 m_generation = 0;
    bool m_listing = false;
    std::shared_ptr<Feed> m_feed;
};
