// Pastes and drops of pictures, files, stored posts and links into a source view.
#pragma once

#include "AttachmentImport.h"
#include "ModelTypes.h"

#include <QList>
#include <QPointer>
#include <QTextCursor>
#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class RVTextView;

// What a source view makes of a paste or a drop: pictures and files become
// attachments of the draft, shown as their runs; stored posts become links
// to them; an address with a title becomes a link; an attachment already in
// the post moves to the drop point. Other drops (text moved inside the view)
// are the text view's own. While a drop it takes is over the view, the view
// is framed in the palette's highlight.
//
// Imports run beside the window (see AttachmentImport); once one has ended,
// its attachments go in where the caret was, together, as one step the user
// can undo. Part of the view.
class SourceViewDrops {
public:
    explicit SourceViewDrops(RVTextView& view);
    ~SourceViewDrops();

    void dragEnter(QDragEnterEvent* event);
    void dragMove(QDragMoveEvent* event);
    void dragLeave(QDragLeaveEvent* event);
    // False when the text view performs the drop itself.
    bool drop(QDropEvent* event);
    // Whether the frame of a drop shows.
    bool framing() const { return m_extended; }

    // Files pasted (copied in a file manager) and a picture pasted without
    // any text: attached. False for anything else, which the text view pastes.
    bool paste(const QMimeData* data);

    // Attaches the items at `position`, or before the selection, which stays
    // selected (see RVTextView::addFromiPhoto).
    void addFromiPhoto(const QList<AttachmentImportItem>& items,
                       std::optional<int> position = std::nullopt);
    // Moves the run of an attachment already in the post to the caret.
    bool moveAttachment(const AttachmentPtr& attachment);
    // The open dialog, window-modal: one file, which is attached.
    void selectAttachment();
    // Imports still running.
    int pendingImports() const { return int(m_imports.size()); }

private:
    struct Pending {
        QPointer<AttachmentImport> import;
        QTextCursor at; // where the attachments go; follows the edits around it
        int keptLength; // the selection's length there, kept selected afterwards
        QList<AttachmentImportResult> results;
    };
    void insertImported(Pending& pending);
    static void refuse(QDropEvent* event);
    void setExtended(bool on);

    RVTextView& m_view;
    bool m_extended = false;
    QList<Pending*> m_imports;
};
