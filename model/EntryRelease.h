#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <vector>

// Lets go of entries a few milliseconds at a time on the main thread, so that
// a blog of thousands of posts giving back its records does not hold the
// window for as long as it takes to destroy them all: each is a record with
// its categories, texts and file mark. Once none is left, what they held
// goes back to the system, on a worker.
class EntryRelease : public QObject {
    Q_OBJECT
public:
    // Takes the entries; whatever else holds one keeps it.
    static void later(QList<EntryPtr> entries);
    // How many wait to be let go (for tests).
    static qsizetype waiting();
    // Made at the first hand-over, on the main thread; gone with the application.
    static EntryRelease& sharedInstance();

signals:
    // Every entry handed over is let go.
    void released();

private:
    explicit EntryRelease(QObject* parent);
    ~EntryRelease() override;
    void step();

    std::vector<EntryPtr> m_waiting;
    size_t m_next = 0;
    QTimer m_steps;
};
