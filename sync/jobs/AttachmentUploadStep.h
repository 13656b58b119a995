#pragma once

#include "Job.h"
#include "ModelTypes.h"

#include <memory>

struct PublishPayload;

// One attachment of an entry being published, sent up through the installed
// AttachmentUploads as a step of the publishing road: it ends when the upload
// road answers. Uploaded, the attachment's markup takes the place of its key
// in the entry's texts and in what the publish sends; failed, the step fails
// with the upload road's sentence. Without an upload road it fails at once.
class AttachmentUploadStep : public Job {
    Q_OBJECT
public:
    // `payload`: what the publish sends, shared by the road's steps until its job takes it.
    AttachmentUploadStep(AttachmentPtr attachment, EntryPtr entry,
                         std::shared_ptr<PublishPayload> payload, QObject* parent = nullptr);

    // "The attachments of "Title" cannot be uploaded: no upload road is available."
    static QString noUploadRoad(const Entry& entry);

protected:
    void doStart() override;

private:
    void uploaded();

    AttachmentPtr m_attachment;
    EntryPtr m_entry;
    std::shared_ptr<PublishPayload> m_payload;
    QString m_key;
};
