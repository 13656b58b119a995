#pragma once

#include "DraftRegistry.h"

#include <QList>
#include <QVariant>
#include <functional>

namespace plumet::test {

// Draft windows as the main window sees them: it records what it is asked to open.
class RecordingDrafts : public DraftRegistry {
public:
    QObject* hasOpenDraft(const Entry*) const override { return nullptr; }
    void reloadEntry(QObject*) override {}
    void openDrafts(const QList<Entry*>& entries) override { opened.append(entries); }
    void openDraftForEntry(Entry* entry, const QVariant&) override { opened.append(entry); }
    void saveIfNeeded(std::function<void()> done) override { done(); }
    QList<Entry*> opened;
};

} // namespace plumet::test
