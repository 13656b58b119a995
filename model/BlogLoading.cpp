#include "BlogLoading.h"

#include "Blog.h"
#include "BlogEntryStore.h"
#include "Entry.h"
#include "EntryRelease.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

int s_textReleaseDelay = 2000;

} // namespace

void BlogLoading::ensureLoaded(const Blog& constBlog)
{
    if (!constBlog.m_loadDeferred)
        return;
    // Nobody has seen the list yet: it is filled without announcing a new one.
    auto& blog = const_cast<Blog&>(constBlog);
    blog.m_loadingQuietly = true;
    if (blog.m_store && blog.m_store->isLoading())
        blog.m_store->finishLoad();
    else
        blog.store().load();
    blog.m_loadingQuietly = false;
    loadFinished(blog);
}

void BlogLoading::loadFinished(Blog& blog)
{
    blog.m_loadDeferred = false;
    if (blog.m_loadSteps)
        blog.m_loadSteps->stop();
    // Whoever listed the rows of the index takes the entries in their place.
    if (std::exchange(blog.m_lightRows, nullptr))
        emit blog.entriesLoaded();
}

std::shared_ptr<const BlogLightIndex::Rows> BlogLoading::lightRows(const Blog& blog)
{
    if (!blog.m_loadDeferred)
        return nullptr;
    if (!blog.m_lightRows) {
        const QString folder = blog.store().folder();
        if (folder.isEmpty())
            return nullptr;
        blog.m_lightRows = BlogLightIndex::read(folder);
    }
    return blog.m_lightRows;
}

void BlogLoading::loadInBackground(Blog& blog)
{
    if (!blog.m_loadDeferred || (blog.m_loadSteps && blog.m_loadSteps->isActive()))
        return;
    if (!blog.m_loadSteps) {
        blog.m_loadSteps = new QTimer(&blog);
        QObject::connect(blog.m_loadSteps, &QTimer::timeout, &blog, [&blog] {
            // Begun on the next turn, once the list of the index is painted.
            if (!blog.store().isLoading())
                blog.store().startLoad();
            // A few milliseconds a turn: the main thread goes on painting
            // and answering keys while the records are made.
            constexpr qint64 stepNs = 4'000'000;
            blog.m_loadingQuietly = true;
            const bool done = blog.store().stepLoad(stepNs);
            blog.m_loadingQuietly = false;
            if (done) {
                loadFinished(blog);
                return;
            }
            // Files the workers have not read yet are not waited for here:
            // the next step comes a moment later, the thread idle meanwhile.
            blog.m_loadSteps->setInterval(blog.store().loadWaits() ? 2 : 0);
        });
    }
    blog.m_loadSteps->start(0);
}

bool BlogLoading::hasLocalEntries(const Blog& blog)
{
    if (blog.m_loadDeferred) {
        if (const auto rows = lightRows(blog); rows && !rows->empty())
            return true;
    }
    return !blog.entries().isEmpty();
}

QSet<QString> BlogLoading::attachmentKeys(const Blog& blog)
{
    QSet<QString> keys;
    std::shared_ptr<const BlogLightIndex::Rows> rows;
    if (blog.m_loadDeferred) {
        // Read for the moment only, not kept: nothing may list this blog.
        rows = blog.m_lightRows;
        if (!rows && !blog.store().folder().isEmpty())
            rows = BlogLightIndex::read(blog.store().folder());
    }
    if (rows) {
        for (const BlogLightIndex::Row& row : *rows) {
            for (const QString& key : row.attachments)
                keys.insert(key);
        }
        return keys;
    }
    for (const EntryPtr& entry : blog.entries()) {
        for (const QString& key : entry->attachments().value_or(QStringList()))
            keys.insert(key);
    }
    return keys;
}

bool BlogLoading::unloadEntries(Blog& blog)
{
    if (blog.m_loadDeferred || !blog.m_store || blog.m_store->isLoading())
        return false;
    QList<EntryPtr> entries = blog.m_entryList.entries();
    if (!blog.m_store->canLetGo(entries))
        return false;
    blog.m_entryList.reset(QList<EntryPtr>());
    blog.m_loadDeferred = true;
    // Thousands of records are let go a slice at a time.
    EntryRelease::later(std::move(entries));
    return true;
}

int BlogLoading::textReleaseDelay()
{
    return s_textReleaseDelay;
}

void BlogLoading::setTextReleaseDelay(int milliseconds)
{
    s_textReleaseDelay = milliseconds;
}

void BlogLoading::releaseTextsSoon(Blog& blog)
{
    if (!blog.m_textRelease) {
        blog.m_textRelease = new QTimer(&blog);
        blog.m_textRelease->setSingleShot(true);
        QObject::connect(blog.m_textRelease, &QTimer::timeout, &blog,
                         [&blog] { releaseTextsStep(blog); });
    }
    // A pass under way takes what is read before it gets there; another
    // follows it for the rest.
    if (!blog.m_textQueue.empty()) {
        blog.m_textPassAgain = true;
        return;
    }
    // Not put off by each text read meanwhile: a pass that finds some still
    // needed leaves them, and their next reading asks for another.
    if (!blog.m_textRelease->isActive())
        blog.m_textRelease->start(s_textReleaseDelay);
}

void BlogLoading::releaseTextsStep(Blog& blog)
{
    if (blog.m_loadDeferred || !blog.m_store || blog.m_store->isLoading()) {
        blog.m_textQueue.clear();
        return;
    }
    if (blog.m_textQueue.empty()) {
        const QList<EntryPtr> entries = blog.m_entryList.entries();
        blog.m_textQueue.assign(entries.cbegin(), entries.cend());
        blog.m_textNext = 0;
        blog.m_textReleased = 0;
    }
    // A few milliseconds a turn, as a load in the background: the main
    // thread goes on painting and answering keys.
    constexpr qint64 stepNs = 4'000'000;
    constexpr size_t runLength = 32;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::weak_ptr<Entry>>& queue = blog.m_textQueue;
    while (blog.m_textNext < queue.size()) {
        QList<EntryPtr> run;
        const size_t end = std::min(queue.size(), blog.m_textNext + runLength);
        for (; blog.m_textNext < end; ++blog.m_textNext) {
            EntryPtr entry = queue[blog.m_textNext].lock();
            if (entry && entry->parentBlog() == &blog)
                run.append(std::move(entry));
        }
        // Each run is judged as things stand now: an entry edited, opened or
        // removed since the pass began keeps its texts.
        blog.m_textReleased += blog.m_store->releaseTexts(run);
        if (clock.nsecsElapsed() >= stepNs)
            break;
    }
    if (blog.m_textNext < queue.size()) {
        blog.m_textRelease->start(0);
        return;
    }
    queue.clear();
    const int released = std::exchange(blog.m_textReleased, 0);
    if (released > 0)
        trimHeap();
    emit blog.textsReleased(released);
    if (std::exchange(blog.m_textPassAgain, false))
        blog.m_textRelease->start(s_textReleaseDelay);
}

int BlogLoading::releaseTexts(Blog& blog)
{
    if (blog.m_loadDeferred || !blog.m_store || blog.m_store->isLoading())
        return 0;
    const int released = blog.m_store->releaseTexts(blog.m_entryList.entries());
    if (released > 0)
        trimHeap();
    return released;
}

void BlogLoading::trimHeap()
{
#ifdef __GLIBC__
    // What the texts held goes back to the system, not to the heap: on a
    // worker, as the trim walks the whole heap (some 15 ms at 10,000 posts).
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}
