#include "PublishRoad.h"

#include "Account.h"
#include "ActivityList.h"
#include "Attachment.h"
#include "AttachmentLibrary.h"
#include "AttachmentUploadStep.h"
#include "AttachmentUploads.h"
#include "Blog.h"
#include "Entry.h"
#include "EntryContent.h"
#include "JobActivity.h"
#include "Localization.h"
#include "PublishFailurePresenter.h"
#include "PublishJob.h"
#include "PublishPayload.h"
#include "PublishPrompter.h"
#include "SequentialJob.h"
#include "Template.h"

#include <QPointer>

AttachmentUploads::~AttachmentUploads() = default;

PublishRoad::PublishRoad(ActivityList& list, QObject* parent) : QObject(parent), m_list(list) {}

PublishRoad::PublishRoad() : PublishRoad(ActivityList::sharedInstance()) {}

PublishRoad::~PublishRoad() = default;

bool PublishRoad::publish(const EntryPtr& entry)
{
    const Blog* blog = entry ? dynamic_cast<const Blog*>(entry->parentBlog()) : nullptr;
    if (!blog || !blog->account() || entry->beingPublished())
        return false;
    if (entry->publishUnanswered()) {
        askFirst(entry);
        return true;
    }
    return publishNow(entry);
}

void PublishRoad::askFirst(const EntryPtr& entry)
{
    if (m_asking.contains(entry.get()))
        return; // the open question answers this publish too
    PublishPrompter* prompter = PublishPrompter::sharedInstance();
    if (!prompter) {
        fail(entry, PublishPrompter::questionTitle() + QLatin1Char(' ') +
                        PublishPrompter::questionText(*entry));
        return;
    }
    m_asking.insert(entry.get());
    QPointer<PublishRoad> road(this);
    prompter->askToPublishAgain(*entry, [road, entry](PublishPrompter::Answer answer) {
        if (!road)
            return;
        road->m_asking.remove(entry.get());
        const Blog* blog = dynamic_cast<const Blog*>(entry->parentBlog());
        if (!blog || !blog->account() || entry->beingPublished())
            return;
        switch (answer) {
        case PublishPrompter::Answer::PublishAnyway:
            road->publishNow(entry);
            break;
        case PublishPrompter::Answer::LookOnServer:
            road->lookOnServer(entry);
            break;
        case PublishPrompter::Answer::Cancel:
            break;
        }
    });
}

void PublishRoad::lookOnServer(const EntryPtr& entry)
{
    Blog* blog = dynamic_cast<Blog*>(entry->parentBlog());
    ServerRoads* roads = ServerRoads::sharedInstance();
    if (!blog || !roads)
        return;
    if (entry->hasFlag(Entry::IsPage)) {
        roads->retrievePages(*blog);
        return;
    }
    // The post cut short may be the blog's first.
    blog->setHasZeroEntries(false);
    roads->retrieveEntries(*blog);
}

bool PublishRoad::libraryMissing(Entry& entry)
{
    QStringList named;
    for (const QString& key : entry.attachments().value_or(QStringList())) {
        if (entry.textsMention(key))
            named.append(key);
    }
    if (named.isEmpty())
        return false;
    AttachmentLibrary* library = AttachmentLibrary::sharedInstance();
    if (!library)
        return true;
    // A lookup ends a load still running; only a library that could not be
    // read stays unloaded.
    library->attachmentForKey(named.first());
    return !library->isLoaded();
}

bool PublishRoad::publishNow(const EntryPtr& entry)
{
    // Texts let go and not to be had back from the file would go out empty,
    // over the post on the server.
    if (QString lost; !entry->loadTexts(&lost)) {
        fail(entry, lost + QLatin1Char(' ') + localized("Entry", "Nothing was sent."));
        return true;
    }
    // Bare keys would go out where the post's pictures stand.
    if (libraryMissing(*entry)) {
        fail(entry, localized("Attachment",
                              "The attachment library is not loaded, so this post's attachments "
                              "cannot be found. Nothing was sent."));
        return true;
    }
    entry->setBeingPublished(true);
    QList<AttachmentPtr> pending;
    // Filled in by the uploads, one after the other, before the job takes it.
    auto payload = std::make_shared<PublishPayload>(prepare(*entry, pending));
    if (pending.isEmpty()) {
        registerJob(entry, std::move(*payload));
        return true;
    }
    if (!AttachmentUploads::sharedInstance()) {
        fail(entry, AttachmentUploadStep::noUploadRoad(*entry));
        return true;
    }
    // The uploads one after the other, each under its own row and without the
    // account; the publish takes its row and the account only once they are
    // all up, so it is no step of theirs.
    auto* uploads = new SequentialJob(this);
    for (const AttachmentPtr& attachment : std::as_const(pending))
        uploads->addStep(new AttachmentUploadStep(attachment, entry, payload));
    connect(uploads, &Job::finished, this, [this, entry, payload](Job* road) {
        if (road->state() == Job::State::Finished)
            registerJob(entry, *payload);
        else
            fail(entry, road->error()
                            ? road->error()->message
                            : localized("Attachment", "The upload of the attachment was stopped."));
    });
    uploads->start();
    return true;
}

PublishPayload PublishRoad::prepare(Entry& entry, QList<AttachmentPtr>& pending)
{
    PublishPayload payload = PublishPayload::of(entry);
    EntryContent content(entry);
    const auto attachments = content.attachmentsFromKeys();
    if (!attachments)
        return payload;
    const Blog* blog = dynamic_cast<const Blog*>(entry.parentBlog());
    const TemplatePtr linkTemplate = blog ? blog->linkTemplate() : TemplatePtr();
    for (auto it = attachments->cbegin(); it != attachments->cend(); ++it) {
        const AttachmentPtr& attachment = it.value();
        // A half-uploaded attachment keeps its main address: only the companion goes.
        if (!attachment->uploadComplete())
            pending.append(attachment);
        else
            content.applyMarkupToContents(
                it.key(), attachment->generateMarkup(false, linkTemplate.get()), payload);
    }
    return payload;
}

void PublishRoad::registerJob(const EntryPtr& entry, PublishPayload payload)
{
    if (entry->publishActivity())
        return;
    Blog* blog = dynamic_cast<Blog*>(entry->parentBlog());
    Account* account = blog ? blog->account() : nullptr;
    auto* job = new PublishJob(entry, std::move(payload));
    job->setTimeOut(m_timeOut);
    // What went wrong beside the publish itself gets a row of its own.
    connect(job, &Job::finished, this, [this, entry, job] {
        if (!job->problem().isEmpty())
            errorRow(*entry, job->problem());
    });
    emit jobCreated(job);
    ActivityItem* row = JobActivity::run(job, account, JobActivity::HoldsAccount, m_list);
    // After the row's own: the failure shows once its row has turned into an error row.
    PublishFailurePresenter::watch(*job);
    if (!job->isFinished())
        entry->setPublishActivity(row);
}

void PublishRoad::fail(const EntryPtr& entry, const QString& message)
{
    entry->setBeingPublished(false);
    // The failure shows where the publish would have: a row of its own.
    errorRow(*entry, message);
    PublishFailurePresenter::show(*entry, {0, message});
}

void PublishRoad::errorRow(Entry& entry, const QString& message)
{
    Blog* blog = dynamic_cast<Blog*>(entry.parentBlog());
    ActivityItem* row = m_list.newActivity(
        blog ? blog->account() : nullptr, PublishJob::publishingStatus(entry), [] { return true; });
    row->setError(message);
}
