// The attachment runs of a source view's text: finding them, writing them, following their markup.
#pragma once

#include "AttachmentRuns.h"
#include "ModelTypes.h"
#include "RVTextView.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QTextCharFormat>
#include <optional>

class Attachment;
class QTextBlock;
class QTextCursor;
struct TextViewState;

// The attachment runs of an RVTextView (see there): the characters of a run
// carry the attachment's key as their link. Stored text written into the
// view shows each of the draft's attachments it names as its run; a run's
// markup is redrawn when its attachment's markup changes, and becomes plain
// text once the attachment is uploaded. Typed text never joins a run.
//
// Reads and writes the view's text and caret; writes the
// state's quiet count while it redraws a run's markup, which is no edit of
// the user's.
class SourceViewRuns {
public:
    SourceViewRuns(RVTextView& view, TextViewState& state);
    ~SourceViewRuns();

    // The format of the characters of `key`'s run.
    QTextCharFormat runFormat(const QString& key) const;
    // The link runs of the text, in order.
    QList<AttachmentRuns::Run> linkRuns() const;
    // The run holding the character at `position`.
    std::optional<AttachmentRuns::Run> runAt(qsizetype position) const;
    // The stored form of the shown text from `start` to `end`.
    QString storedText(qsizetype start, qsizetype end) const;

    // The shown form of `stored` (line feeds only) with the draft's
    // attachments; `attachments` gets the attachments it looked for.
    AttachmentRuns::Shown shownForm(const QString& stored, QList<AttachmentPtr>& attachments) const;
    // Follows the markup of those of `attachments` that `shown` placed.
    void observePlaced(const AttachmentRuns::Shown& shown, const QList<AttachmentPtr>& attachments);
    void stopObservingAll();
    // Inserts stored text at the cursor, attachments as their runs.
    void insertStored(QTextCursor& cursor, const QString& stored);
    // Text typed at the caret takes the plain format, never that of a run
    // beside it.
    void plainTypingAtCaret();

    // Works on the attachment run at `position` (the selection's start when
    // omitted): opens its file or address, opens its settings, or deletes it.
    void openLink(RVTextView::LinkCommand command,
                  std::optional<qsizetype> position = std::nullopt);

    // Whether `path` may be handed to the desktop as `attachment`'s file: a
    // file of the media cache, or the attachment's own picture, movie,
    // sound or PDF file.
    static bool mayOpenLocally(const Attachment& attachment, const QString& path);

private:
    // Opens the uploaded address or the local file, or says in the window
    // why not.
    void openAttachment(const Attachment& attachment);
    // Whether any character of the text may be in a link run.
    bool hasLinkFormat() const;
    QList<AttachmentRuns::Run> linkRunsOfBlocks(const QTextBlock& first,
                                                const QTextBlock& last) const;
    void observeAttachment(const AttachmentPtr& attachment);
    void stopObserving(const QString& key);
    void attachmentMarkupChanged(Attachment* attachment);

    RVTextView& m_view;
    TextViewState& m_state;
    QHash<QString, QMetaObject::Connection> m_observed;
};
