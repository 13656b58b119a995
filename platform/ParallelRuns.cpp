#include "ParallelRuns.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The threads, started at the first loop that needs them and stopped when
// the program ends.
class Gang {
public:
    static Gang& instance()
    {
        static Gang gang;
        return gang;
    }

    ~Gang()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_threads.clear(); // joins
    }

    bool tryRun(int parts, int threads, const std::function<void(int)>& work)
    {
        // Within a part the loop's lock may be this thread's own.
        if (t_inPart)
            return false;
        std::unique_lock running(m_running, std::try_to_lock);
        if (!running.owns_lock())
            return false;
        ensureThreads();
        {
            const std::lock_guard lock(m_mutex);
            m_work = &work;
            m_parts = parts;
            m_next.store(0);
            m_done = 0;
            m_helpers = std::min(threads - 1, int(m_threads.size()));
            ++m_generation;
        }
        m_wake.notify_all();
        takeParts();
        std::unique_lock lock(m_mutex);
        // Every part is done, and no helper still holds the loop's work.
        m_finished.wait(lock, [this] { return m_done == m_parts && m_busy == 0; });
        m_work = nullptr;
        m_helpers = 0;
        return true;
    }

private:
    void ensureThreads()
    {
        if (!m_threads.empty())
            return;
        const int helpers = ParallelRuns::maxThreads() - 1;
        for (int t = 0; t < helpers; ++t)
            m_threads.emplace_back([this] { serve(); });
    }

    void takeParts()
    {
        t_inPart = true;
        int finished = 0;
        for (int part = m_next++; part < m_parts; part = m_next++) {
            (*m_work)(part);
            ++finished;
        }
        t_inPart = false;
        if (finished == 0)
            return;
        const std::lock_guard lock(m_mutex);
        m_done += finished;
        if (m_done == m_parts)
            m_finished.notify_all();
    }

    void serve()
    {
        quint64 seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock,
                        [&] { return m_stopping || (m_generation != seen && m_helpers > 0); });
            if (m_stopping)
                return;
            seen = m_generation;
            --m_helpers;
            ++m_busy;
            lock.unlock();
            takeParts();
            lock.lock();
            if (--m_busy == 0)
                m_finished.notify_all();
        }
    }

    static thread_local bool t_inPart;

    std::mutex m_running; // one loop at a time
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    const std::function<void(int)>* m_work = nullptr;
    int m_parts = 0;
    std::atomic<int> m_next{0};
    int m_done = 0;
    int m_helpers = 0; // helpers the loop may still take
    int m_busy = 0;    // helpers in the loop
    quint64 m_generation = 0;
    bool m_stopping = false;
    std::vector<std::jthread> m_threads;
};

thread_local bool Gang::t_inPart = false;

} // namespace

int ParallelRuns::maxThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void ParallelRuns::run(int parts, int threads, const std::function<void(int)>& work)
{
    if (parts <= 0)
        return;
    threads = std::clamp(std::min(threads, parts), 1, maxThreads());
    if (threads > 1 && Gang::instance().tryRun(parts, threads, work))
        return;
    for (int part = 0; part < parts; ++part)
        work(part);
}
