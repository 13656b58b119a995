// A draft as the real rich editor's tests see it: the post being edited,
// the attachments the editor adds kept in order (and which of them are
// temporary), and what the editor asks the draft to say or show.
#pragma once

#include "Attachment.h"
#include "DraftEditorHost.h"
#include "Entry.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace plumet::test {

class RecordingEditorHost : public DraftEditorHost {
public:
    RecordingEditorHost() : entry(Entry::create()) { entry->setEditMode(0); }
    Entry* entryBeingEdited() override { return entry.get(); }
    AttachmentPtr attachmentForKey(const QString& key) override
    {
        for (const AttachmentPtr& attachment : std::as_const(attachments)) {
            if (attachment->uniqueID() == key)
                return attachment;
        }
        return nullptr;
    }
    QList<AttachmentPtr> allAttachments() override { return attachments; }
    void addAttachment(const AttachmentPtr& attachment, bool temporary) override
    {
        if (!attachments.contains(attachment))
            attachments.append(attachment);
        added.append(attachment);
        if (temporary)
            temporaries.append(attachment->uniqueID());
    }
    bool isTemporaryAttachment(const QString& key) override { return temporaries.contains(key); }
    void removeTemporaryAttachment(const QString& key) override { temporaries.removeAll(key); }
    const Template* htmlTemplate() override { return nullptr; }
    const Template* imageTemplate() override { return nullptr; }
    void showMessage(const QString& text) override { messages.append(text); }
    void displayAttachmentSheet(const QString& key) override { sheets.append(key); }
    void insertURLWithClipboard() override {}
    void insertImageWithClipboard() override {}
    void editLink(const QVariantMap& attributes) override { edited.append(attributes); }

    EntryPtr entry;
    QList<AttachmentPtr> attachments, added;
    QStringList temporaries, messages, sheets;
    QList<QVariantMap> edited;
};

} // namespace plumet::test
