#include "RVDiffTool.h"

#include "Entry.h"

#include <QCoreApplication>
#include <QThread>

RVDiffTool& RVDiffTool::sharedInstance()
{
    // Never destroyed: entries may report differences during static destruction.
    static auto* tool = new RVDiffTool;
    return *tool;
}

RVDiffTool::RVDiffTool(QObject* parent) : QObject(parent) {}

RVDiffTool::~RVDiffTool() = default;

void RVDiffTool::addEntry(const EntryPtr& entry, std::optional<PublishPayload> sent)
{
    if (!entry)
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, entry, sent] { addEntry(entry, sent); }, Qt::QueuedConnection);
        return;
    }
    if (contains(entry.get())) {
        if (sent)
            m_index[entry.get()].sent = std::move(sent);
        return;
    }
    m_entries.append(entry);
    m_index.insert(entry.get(), {entry, std::move(sent)});
    emit entryAdded(entry.get());
}

void RVDiffTool::removeEntry(const Entry* entry)
{
    // An entry never listed leaves the list as it is.
    if (!contains(entry))
        return;
    m_index.remove(entry);
    const qsizetype before = m_entries.size();
    m_entries.removeIf([entry](const std::weak_ptr<Entry>& listed) {
        const EntryPtr held = listed.lock();
        return !held || held.get() == entry;
    });
    // Entries gone meanwhile leave the index with it.
    m_index.removeIf([](const auto& item) { return item.value().entry.expired(); });
    if (m_entries.size() != before)
        emit entriesChanged();
}

bool RVDiffTool::contains(const Entry* entry) const
{
    // An entry gone and another made at its address is not the one listed.
    const auto found = m_index.constFind(entry);
    return entry && found != m_index.cend() && found->entry.lock().get() == entry;
}

std::optional<PublishPayload> RVDiffTool::payload(const Entry* entry) const
{
    return contains(entry) ? m_index.value(entry).sent : std::nullopt;
}

QList<EntryPtr> RVDiffTool::entries() const
{
    QList<EntryPtr> alive;
    for (const auto& listed : m_entries) {
        if (EntryPtr held = listed.lock())
            alive.append(held);
    }
    return alive;
}
