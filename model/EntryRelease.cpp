#include "EntryRelease.h"

#include "Entry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

EntryRelease* s_instance = nullptr;

// A few milliseconds a turn: the main thread goes on painting and answering keys.
constexpr qint64 StepNs = 4'000'000;

// glibc sets small freed blocks aside and sorts them all out at the next
// large allocation or free: after the records of a big blog, that one
// takes 15-20 ms, wherever it comes. Asking for a large block at the end of
// each slice sorts out that slice's blocks alone, within the slice.
void settleFreedBlocks()
{
#ifdef __GLIBC__
    void* block = std::malloc(4096);
    // Kept from being optimised away with the free below.
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
#endif
}

} // namespace

EntryRelease& EntryRelease::sharedInstance()
{
    // Made once, on the main thread, and gone with the application.
    if (!s_instance)
        s_instance = new EntryRelease(QCoreApplication::instance());
    return *s_instance;
}

EntryRelease::EntryRelease(QObject* parent) : QObject(parent)
{
    m_steps.setInterval(0);
    connect(&m_steps, &QTimer::timeout, this, &EntryRelease::step);
}

EntryRelease::~EntryRelease()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void EntryRelease::later(QList<EntryPtr> entries)
{
    if (entries.isEmpty())
        return;
    if (!QCoreApplication::instance()) {
        entries.clear(); // no event loop to spread it over
        return;
    }
    EntryRelease& release = sharedInstance();
    release.m_waiting.reserve(release.m_waiting.size() + size_t(entries.size()));
    for (EntryPtr& entry : entries)
        release.m_waiting.push_back(std::move(entry));
    if (!release.m_steps.isActive())
        release.m_steps.start();
}

qsizetype EntryRelease::waiting()
{
    return s_instance ? qsizetype(s_instance->m_waiting.size() - s_instance->m_next) : 0;
}

void EntryRelease::step()
{
    QElapsedTimer clock;
    clock.start();
    while (m_next < m_waiting.size()) {
        m_waiting[m_next++].reset();
        if (m_next % 32 == 0 && clock.nsecsElapsed() >= StepNs) {
            settleFreedBlocks();
            return;
        }
    }
    settleFreedBlocks();
    m_waiting.clear();
    m_waiting.shrink_to_fit();
    m_next = 0;
    m_steps.stop();
#ifdef __GLIBC__
    // What the entries held goes back to the system, not to the heap: on a
    // worker, as the trim walks the whole heap.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    emit released();
}
