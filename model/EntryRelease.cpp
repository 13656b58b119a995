#include "EntryRelease.h"

#include "Entry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

EntryRelease* s_instance = nullptr;

// A few milliseconds a turn: the main thread goes on painting and answering keys.
constexpr qint64 StepNs = 4'000'000;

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
        if (m_next % 32 == 0 && clock.nsecsElapsed() >= StepNs)
            return;
    }
    m_waiting.clear();
    m_waiting.shrink_to_fit();
    m_next = 0;
    m_steps.stop();
    emit released();
}
