#include "UploadQueueSheet.h"

#include "UploadQueue.h"

UploadQueueSheet::UploadQueueSheet(UploadQueue& queue, QWidget* parent)
    : QDialog(parent), m_queue(queue)
{
}

UploadQueueSheet::~UploadQueueSheet() = default;

void UploadQueueSheet::upload(const QList<AttachmentPtr>& attachments)
{
    m_queue.start(attachments);
}
