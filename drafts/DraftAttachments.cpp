// A draft's attachments as its editors see them: listed or temporary, and where each goes.
#include "DraftAttachments.h"

#include "Account.h"
#include "Attachment.h"
#include "AttachmentLibrary.h"
#include "AttachmentSheet.h"
#include "Blog.h"
#include "Draft.h"
#include "DraftExtensions.h"
#include "DraftsLog.h"
#include "Entry.h"
#include "EntryContent.h"
#include "PLUMETUploaderAvailability.h"
#include "RVDraftWindow.h"
#include "UploaderManager.h"

DraftAttachments::DraftAttachments(Draft& draft) : m_draft(draft) {}

DraftAttachments::~DraftAttachments()
{
    closeSheet();
}

AttachmentSheet* DraftAttachments::sheet() const
{
    return m_sheet;
}

void DraftAttachments::closeSheet()
{
    delete m_sheet.data();
}

void DraftAttachments::readFromEntry(Entry& entry)
{
    if (const auto attachments = EntryContent(entry).attachmentsFromKeys())
        m_attachments = *attachments;
}

AttachmentPtr DraftAttachments::attachmentForKey(const QString& attachmentKey)
{
    if (const AttachmentPtr known = m_attachments.value(attachmentKey))
        return known;
    // An attachment of the library that the text names becomes the draft's.
    AttachmentLibrary* library = AttachmentLibrary::sharedInstance();
    const AttachmentPtr found = library ? library->attachmentForKey(attachmentKey) : nullptr;
    if (!found)
        return nullptr;
    m_attachments.insert(attachmentKey, found);
    if (const EntryPtr edited = m_draft.entry())
        edited->addKeyToAttachments(attachmentKey);
    return found;
}

QList<AttachmentPtr> DraftAttachments::allAttachments() const
{
    // The entry's in its order, then the temporary ones by key.
    QList<AttachmentPtr> attachments;
    const EntryPtr edited = m_draft.entry();
    const QStringList listed =
        edited ? edited->attachments().value_or(QStringList()) : QStringList();
    for (const QString& attachmentKey : listed) {
        if (const AttachmentPtr attachment = m_attachments.value(attachmentKey))
            attachments.append(attachment);
    }
    QStringList others;
    for (auto it = m_attachments.cbegin(); it != m_attachments.cend(); ++it) {
        if (!listed.contains(it.key()))
            others.append(it.key());
    }
    others.sort();
    for (const QString& attachmentKey : std::as_const(others))
        attachments.append(m_attachments.value(attachmentKey));
    return attachments;
}

void DraftAttachments::giveDefaultDestination(Attachment& attachment) const
{
    Blog* owning = m_draft.blog();
    Account* account = owning ? owning->account() : nullptr;
    if (account && account->supportsUpload()) {
        attachment.setAccountID(account->accountID());
        attachment.setBlogID(owning->uniqueID());
    } else if (const QString uploader = firstUsableUploader(); !uploader.isEmpty()) {
        attachment.setAccountID(uploader);
        attachment.setBlogID(QString());
    }
}

QString DraftAttachments::firstUsableUploader()
{
    const UploaderManager& uploaders = UploaderManager::sharedInstance();
    for (const QString& key : uploaders.pluginKeys()) {
        // One that cannot be used (a build without its service's key) is no destination.
        auto* availability = uploaders.pluginAs<PLUMETUploaderAvailability>(key);
        if (!availability || availability->unavailableReason().isEmpty())
            return key;
    }
    return {};
}

void DraftAttachments::addAttachment(const AttachmentPtr& attachment, bool temporary)
{
    if (!attachment)
        return;
    giveDefaultDestination(*attachment);
    const QString attachmentKey = attachment->uniqueID();
    m_attachments.insert(attachmentKey, attachment);
    if (!temporary) {
        if (const EntryPtr edited = m_draft.entry())
            edited->addKeyToAttachments(attachmentKey);
    }
}

bool DraftAttachments::isTemporaryAttachment(const QString& attachmentKey) const
{
    const EntryPtr edited = m_draft.entry();
    return !edited || !edited->containsAttachment(attachmentKey);
}

void DraftAttachments::removeTemporaryAttachment(const QString& attachmentKey)
{
    if (isTemporaryAttachment(attachmentKey))
        m_attachments.remove(attachmentKey);
}

void DraftAttachments::displayAttachmentSheet(const QString& attachmentKey)
{
    const AttachmentPtr attachment = attachmentForKey(attachmentKey);
    if (!attachment || !m_draft.window() || m_draft.isClosed())
        return;
    if (attachment->accountID().isEmpty())
        giveDefaultDestination(*attachment);
    if (!m_sheet) {
        // The accounts the blog menu lists; without them the entry's own.
        AttachmentSheet::AccountsSource accounts = DraftExtensions::sharedInstance().accounts;
        if (!accounts) {
            accounts = [this]() -> QList<Account*> {
                Blog* owning = m_draft.blog();
                Account* account = owning ? owning->account() : nullptr;
                return account ? QList<Account*>{account} : QList<Account*>{};
            };
        }
        m_sheet = new AttachmentSheet(m_draft.window(), std::move(accounts), &m_draft);
    }
    m_sheet->display(attachment);
}
