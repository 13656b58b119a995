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
class SourceViewRuns;

// What a source view makes of a paste or a drop: pictures and files become
// attachments of the draft, shown as their runs; stored posts become links
// to them; an address with a title becomes a link; an attachment already in
// the post moves to the drop point. Other drops (text moved inside the view)
// are the text view's own. While a drop it takes is over the view, the view
// is framed in the palette's highlight.
//
// Imports run beside the window (see AttachmentImport); once one has ended,
// its attachments go in where the caret was, together, as one step the user
// can undo.
//
// Reads its draft, and writes its text and caret, the
// attachments through the runs.
class SourceViewDrops {
public:
    SourceViewDrops(RVTextView& view, SourceViewRuns& runs);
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
    // selected: entry files as links to their stored posts, the others as
    // attachments of the draft shown as their runs, all as one step the user
    // can undo once the pictures are made (beside the window). Files that
    // cannot be attached are named in the draft window; with
    // "attachment_sheet_on_add" the first new attachment's sheet opens.
    void addImportedMedia(const QList<AttachmentImportItem>& items,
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
    SourceViewRuns& m_runs;
    bool m_extended = false;
    QList<Pending*> m_imports;
};
