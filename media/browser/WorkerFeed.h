#pragma once

#include <QMetaObject>
#include <QMutex>
#include <atomic>
#include <functional>

// What a worker thread hands its results to a model through, to be taken on
// the model's thread: the model leaves it when it goes or starts afresh, and
// what the worker posts after that is dropped; the worker may stop early.
// Shared by the model and its workers (a std::shared_ptr).
template <class Receiver> class WorkerFeed {
public:
    explicit WorkerFeed(Receiver* receiver) : m_receiver(receiver) {}

    // Runs `deliver` on the receiver's thread, unless it left meanwhile.
    void post(std::function<void(Receiver&)> deliver)
    {
        QMutexLocker hold(&m_lock);
        if (!m_receiver)
            return;
        QMetaObject::invokeMethod(
            m_receiver, [target = m_receiver, deliver = std::move(deliver)] { deliver(*target); },
            Qt::QueuedConnection);
    }
    void leave()
    {
        m_left.store(true);
        QMutexLocker hold(&m_lock);
        m_receiver = nullptr;
    }
    // True once the receiver left: a worker stops at its next step.
    const std::atomic<bool>& left() const { return m_left; }

private:
    QMutex m_lock;
    Receiver* m_receiver;
    std::atomic<bool> m_left{false};
};
