#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <utility>

// What every record of the model shares with the windows and item models that
// show it: a change of a stored value is announced as valueChanged(key), with
// the field's name, once the new value is in place.
class ModelRecord : public QObject {
    Q_OBJECT
public:
    explicit ModelRecord(QObject* parent = nullptr);
    ~ModelRecord() override;

    // How many changes the record has had: equal counts mean nothing changed
    // in between. A stored value taking its default on first read counts too.
    quint64 changeCount() const { return m_changes; }
    // How many changes all records together have had: when it has not moved,
    // no record's changeCount() has either (any thread may ask).
    static quint64 changesOfAll() { return s_allChanges.load(std::memory_order_relaxed); }

signals:
    // A stored value changed; `key` is the field's name.
    void valueChanged(const QString& key);

protected:
    void announce(const QString& key)
    {
        ++m_changes;
        s_allChanges.fetch_add(1, std::memory_order_relaxed);
        if (m_quiet)
            return;
        emit valueChanged(key);
        announced(key);
    }
    // While a record is read from its stored form nobody follows it yet: its
    // setters count their changes but announce none. Gives the former state.
    bool setQuiet(bool quiet) { return std::exchange(m_quiet, quiet); }
    // After each announcement: a record whose owner follows its changes
    // tells it here.
    virtual void announced(const QString& key) { Q_UNUSED(key); }
    // A stored value changed without an announcement: a getter stored its
    // default, which the record's stored form now holds.
    void countQuietChange() const
    {
        ++m_changes;
        s_allChanges.fetch_add(1, std::memory_order_relaxed);
    }

private:
    mutable quint64 m_changes = 0;
    static std::atomic<quint64> s_allChanges;
    bool m_quiet = false;
};
