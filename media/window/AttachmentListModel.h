#pragma once

#include "ModelTypes.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class AttachmentController;
class ThumbnailMaker;

// The attachment library as the attachments window's table: one row per
// attachment in library order, following the library's row signals. The
// model keeps its own list of the rows, so that each change is announced
// before and after it as views expect, though the library tells only after.
//
// Columns: the file (its name, and its picture as the decoration), the kind
// and the size. Rows drag out as "application/x-plumet-att-item", a property
// list array of their keys in row order; file drops go to the row they are
// dropped above, through the drop handler the window gives.
class AttachmentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { FileColumn = 0, KindColumn, SizeColumn, ColumnCount };
    // The attachment of a row (AttachmentPtr), for views and the delegate.
    static constexpr int AttachmentRole = Qt::UserRole + 1;

    static const QString ItemMimeType;
    // Local paths dropped and the row they go to (appended when negative).
    using FileDropHandler = std::function<void(const QStringList& paths, int row)>;

    explicit AttachmentListModel(AttachmentController& library, ThumbnailMaker* pictures = nullptr,
                                 QObject* parent = nullptr);
    ~AttachmentListModel() override;

    void setFileDropHandler(FileDropHandler handler) { m_dropFiles = std::move(handler); }

    AttachmentPtr attachmentAt(int row) const { return m_rows.value(row); }
    // The row of the attachment (by identity), or -1.
    int rowOf(const Attachment* attachment) const;
    // Draws the row again (its picture or settings changed).
    void refresh(int row);
    void refreshKey(const QString& key);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The keys of a drag's payload; empty when it holds none.
    static QStringList keysOfPayload(const QMimeData* data);
    // The local files of a drop, in their order.
    static QStringList localFiles(const QMimeData* data);

private:
    void inserted(int first, int last);
    void removed(int first, int last);

    QPointer<AttachmentController> m_library;
    QPointer<ThumbnailMaker> m_pictures;
    QList<AttachmentPtr> m_rows;
    FileDropHandler m_dropFiles;
};
