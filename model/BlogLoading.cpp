#include "BlogLoading.h"

#include "Blog.h"
#include "BlogEntryStore.h"
#include "Entry.h"
#include "EntryRelease.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

int s_textReleaseDelay = 2000;

} // namespace

BlogLoading::BlogLoading(Blog& blog, BlogEntryList& list) : m_blog(blog), m_list(list) {}

BlogLoading::~BlogLoading()
{
    delete m_loadSteps;
    delete m_textRelease;
}

void BlogLoading::ensureLoaded()
{
    if (!m_deferred)
        return;
    // Nobody has seen the list yet: it is filled without announcing a new one.
    m_readingQuietly = true;
    if (BlogEntryStore* store = m_blog.storeIfMade(); store && store->isLoading())
        store->finishLoad();
    else
        m_blog.store().load();
    m_readingQuietly = false;
    loadFinished();
}

void BlogLoading::loadFinished()
{
    m_deferred = false;
    if (m_loadSteps)
        m_loadSteps->stop();
    // Whoever listed the rows of the index takes the entries in their place.
    if (std::exchange(m_lightRows, nullptr))
        emit m_blog.entriesLoaded();
}

void BlogLoading::listReplaced()
{
    m_readUnannounced = false;
    if (BlogEntryStore* store = m_blog.storeIfMade(); store && store->isLoading())
        store->abandonLoad();
    if (m_loadSteps)
        m_loadSteps->stop();
    m_lightRows.reset();
}

std::shared_ptr<const BlogLightIndex::Rows> BlogLoading::lightRows()
{
    if (!m_deferred)
        return nullptr;
    if (!m_lightRows) {
        const QString folder = m_blog.store().folder();
        if (folder.isEmpty())
            return nullptr;
        m_lightRows = BlogLightIndex::read(folder);
    }
    return m_lightRows;
}

void BlogLoading::loadInBackground()
{
    if (!m_deferred || (m_loadSteps && m_loadSteps->isActive()))
        return;
    if (!m_loadSteps) {
        m_loadSteps = new QTimer(&m_blog);
        QObject::connect(m_loadSteps, &QTimer::timeout, &m_blog, [this] {
            if (std::exchange(m_readUnannounced, false)) {
                loadFinished();
                return;
            }
            // Begun on the next turn, once the list of the index is painted.
            if (!m_blog.store().isLoading())
                m_blog.store().startLoad();
            // A few milliseconds a turn: the main thread goes on painting
            // and answering keys while the records are made.
            constexpr qint64 stepNs = 4'000'000;
            m_readingQuietly = true;
            const bool done = m_blog.store().stepLoad(stepNs);
            m_readingQuietly = false;
            if (done) {
                // Whoever listed the rows takes the entries in their places
                // on a turn of its own: for a big blog, that and the last
                // step are each a stretch of milliseconds.
                m_readUnannounced = true;
                m_loadSteps->setInterval(0);
                return;
            }
            // Files the workers have not read yet are not waited for here:
            // the next step comes a moment later, the thread idle meanwhile.
            m_loadSteps->setInterval(m_blog.store().loadWaits() ? 2 : 0);
        });
    }
    m_loadSteps->start(0);
}

bool BlogLoading::hasLocalEntries()
{
    if (m_deferred) {
        if (const auto rows = lightRows(); rows && !rows->empty())
            return true;
    }
    return !m_blog.entries().isEmpty();
}

QSet<QString> BlogLoading::attachmentKeys() const
{
    QSet<QString> keys;
    std::shared_ptr<const BlogLightIndex::Rows> rows;
    if (m_deferred) {
        // Read for the moment only, not kept: nothing may list this blog.
        rows = m_lightRows;
        if (!rows && !m_blog.store().folder().isEmpty())
            rows = BlogLightIndex::read(m_blog.store().folder());
    }
    if (rows) {
        for (const BlogLightIndex::Row& row : *rows) {
            for (const QString& key : row.attachments)
                keys.insert(key);
        }
        return keys;
    }
    for (const EntryPtr& entry : m_blog.entries()) {
        for (const QString& key : entry->attachments().value_or(QStringList()))
            keys.insert(key);
    }
    return keys;
}

bool BlogLoading::unloadEntries()
{
    BlogEntryStore* store = m_blog.storeIfMade();
    if (m_deferred || !store || store->isLoading())
        return false;
    QList<EntryPtr> entries = m_list.entries();
    if (!store->canLetGo(entries))
        return false;
    m_list.reset(QList<EntryPtr>());
    m_deferred = true;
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

void BlogLoading::releaseTextsSoon()
{
    if (!m_textRelease) {
        m_textRelease = new QTimer(&m_blog);
        m_textRelease->setSingleShot(true);
        QObject::connect(m_textRelease, &QTimer::timeout, &m_blog, [this] { releaseTextsStep(); });
    }
    // A pass under way takes what is read before it gets there; another
    // follows it for the rest.
    if (!m_textQueue.empty()) {
        m_textPassAgain = true;
        return;
    }
    // Not put off by each text read meanwhile: a pass that finds some still
    // needed leaves them, and their next reading asks for another.
    if (!m_textRelease->isActive())
        m_textRelease->start(s_textReleaseDelay);
}

void BlogLoading::releaseTextsStep()
{
    BlogEntryStore* store = m_blog.storeIfMade();
    if (m_deferred || !store || store->isLoading()) {
        m_textQueue.clear();
        return;
    }
    if (m_textQueue.empty()) {
        const QList<EntryPtr> entries = m_list.entries();
        m_textQueue.assign(entries.cbegin(), entries.cend());
        m_textNext = 0;
        m_textReleased = 0;
    }
    // A few milliseconds a turn, as a load in the background: the main
    // thread goes on painting and answering keys.
    constexpr qint64 stepNs = 4'000'000;
    constexpr size_t runLength = 32;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::weak_ptr<Entry>>& queue = m_textQueue;
    while (m_textNext < queue.size()) {
        QList<EntryPtr> run;
        const size_t end = std::min(queue.size(), m_textNext + runLength);
        for (; m_textNext < end; ++m_textNext) {
            EntryPtr entry = queue[m_textNext].lock();
            if (entry && entry->parentBlog() == &m_blog)
                run.append(std::move(entry));
        }
        // Each run is judged as things stand now: an entry edited, opened or
        // removed since the pass began keeps its texts.
        m_textReleased += store->releaseTexts(run);
        if (clock.nsecsElapsed() >= stepNs)
            break;
    }
    if (m_textNext < queue.size()) {
        m_textRelease->start(0);
        return;
    }
    queue.clear();
    const int released = std::exchange(m_textReleased, 0);
    emit m_blog.textsReleased(released);
    if (std::exchange(m_textPassAgain, false))
        m_textRelease->start(s_textReleaseDelay);
}

int BlogLoading::releaseTexts()
{
    BlogEntryStore* store = m_blog.storeIfMade();
    if (m_deferred || !store || store->isLoading())
        return 0;
    return store->releaseTexts(m_list.entries());
}
