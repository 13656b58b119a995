#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QWidget>
#include <memory>

class MovieAttachment;

// The settings of the selected movie attachments: playing, the controller, the
// link option, the thumbnail and box style, and the button that opens the
// poster-frame sheet for a single movie.
class MovieSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit MovieSettingsView(QWidget* parent = nullptr);
    ~MovieSettingsView() override;

    // The movies the view edits; none disables every field.
    void setAttachments(const QList<std::shared_ptr<MovieAttachment>>& movies);

signals:
    void attachmentChanged(const AttachmentPtr& attachment);
    // "Poster Frame…" was pressed with exactly one movie shown.
    void posterFrameRequested(const AttachmentPtr& movie);
};
