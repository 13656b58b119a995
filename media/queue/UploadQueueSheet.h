#pragma once

#include "ModelTypes.h"

#include <QDialog>
#include <QList>

class UploadQueue;

// The window-modal sheet in front of an upload queue: the running upload's two
// status lines and progress with Cancel (Escape), or the failure's message
// with OK (Return). It closes when the queue ends.
class UploadQueueSheet : public QDialog {
    Q_OBJECT
public:
    UploadQueueSheet(UploadQueue& queue, QWidget* parent);
    ~UploadQueueSheet() override;

    // Shows the sheet and starts the queue on `attachments`, in their order.
    void upload(const QList<AttachmentPtr>& attachments);

private:
    UploadQueue& m_queue;
};
