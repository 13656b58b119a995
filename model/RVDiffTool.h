#pragma once

#include "ModelTypes.h"
#include "PublishPayload.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

// The entries whose server copy differs from what was sent: the list the
// comparison window shows. A registry without widgets; the window observes it
// (entryAdded: one entry joined the end of the list; entriesChanged: entries
// left it) and comes to the front on entryAdded. Each listed entry
// keeps its `diffs`, and the tool what was sent (the texts its server copy
// was compared with), until the user has dealt with it.
//
// Main thread only: addEntry() from another thread is carried over to the
// main thread and returns at once.
class RVDiffTool : public QObject {
    Q_OBJECT
public:
    static RVDiffTool& sharedInstance();

    explicit RVDiffTool(QObject* parent = nullptr);
    ~RVDiffTool() override;

    // Lists the entry unless it is listed already, and then announces
    // entryAdded (the window comes forward when it is hidden). An entry listed
    // already changes nothing but what was sent, when `sent` is given.
    void addEntry(const EntryPtr& entry, std::optional<PublishPayload> sent = std::nullopt);
    // Takes the entry off the list, with what was sent.
    void removeEntry(const Entry* entry);
    bool contains(const Entry* entry) const;
    QList<EntryPtr> entries() const;
    // What was sent for a listed entry: the texts its server copy was
    // compared with; none for an entry not listed, or listed without them.
    std::optional<PublishPayload> payload(const Entry* entry) const;

signals:
    // Entries left the list: it is to be read again (entries()).
    void entriesChanged();
    // The entry joined the end of the list, and nothing else changed: a
    // refresh lists thousands one after the other.
    void entryAdded(Entry* entry);

private:
    struct Listed {
        std::weak_ptr<Entry> entry;
        std::optional<PublishPayload> sent;
    };
    QList<std::weak_ptr<Entry>> m_entries; // in the order they were listed
    // The same entries by address: a refresh asks about every entry it merges.
    QHash<const Entry*, Listed> m_index;
};
