#pragma once

#include "AttachmentImport.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <optional>

class QEvent;
class QMimeData;
class RichAttachments;
class TKWebView;

// What a rich editor takes of drops and pastes before the engine sees them:
// files (entry files as links to their stored posts), the attachments
// window's rows, stored posts dragged from the entries list, pictures
// without a file, files pasted and a picture pasted without words. They become
// attachments of the draft, put in at the drop point (or the caret) in the
// order they came, as each is ready; the window goes on meanwhile. A drag
// that starts inside the editor, and anything else, is the engine's. The
// page never sees a local path. Part of the TKWebView.
class RichDrops : public QObject {
    Q_OBJECT
public:
    RichDrops(TKWebView& view, RichAttachments& attachments);
    ~RichDrops() override;

    // A drag event at the engine's widget: true when taken here.
    bool dragEvent(QEvent* event);
    // Whether the clipboard holds files (copied in a file manager): a paste
    // then takes the drop's road.
    static bool clipboardHoldsFiles();
    // The clipboard's files at the caret, as if dropped there (entry files as
    // links to their stored posts); else its picture, one too large or
    // unreadable refused in words. Never a file's address as text.
    void pasteFilesOrPicture();
    // The size a picture's bytes on `data` declare, without decoding them;
    // invalid when none does.
    static QSize declaredPictureSize(const QMimeData* data);
    // Attaches the items at `point` of the view, or at the caret.
    void import(const QList<AttachmentImportItem>& items,
                std::optional<QPointF> point = std::nullopt);
    // Imports still running.
    int pendingImports() const { return int(m_imports.size()); }
    // The longest step any import of this editor took on the main thread.
    qint64 longestStepNsecs() const { return m_longestStep; }

private:
    bool takes(const QEvent* event) const;
    bool drop(QEvent* event);

    TKWebView& m_view;
    RichAttachments& m_attachments;
    QList<QPointer<AttachmentImport>> m_imports;
    qint64 m_longestStep = 0;
};
