#include "ParallelRuns.h"

#include "Futex.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

namespace {

thread_local bool t_inPart = false;

// Whether a loop runs, for background work to step aside: 0 none, 1 one
// runs, 2 one runs and a thread sleeps until it ends. One loop at a time.
constinit std::atomic<int> g_looping{0};

bool onIdleThread()
{
#if defined(Q_OS_LINUX)
    // A thread's class does not change once it is set: asked once.
    thread_local const bool idle = sched_getscheduler(0) == SCHED_IDLE;
    return idle;
#else
    return false;
#endif
}

void relax()
{
#if defined(__SSE2__)
    _mm_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// One call's loop. A part is taken by the thread that runs it, when it runs:
// a helper the scheduler has not let run yet (its core busy with other work)
// holds nothing, and the loop's other threads take its share. A helper that
// comes late finds every part taken and never touches the work, which may be
// gone by then; it keeps the loop itself alive through its own reference.
class Loop {
public:
    Loop(const std::function<void(int)>& work, int parts, int helpers)
        : m_work(work), m_parts(parts), m_seats(helpers)
    {
    }

    // Whether a helper may join: the loop takes at most the threads it was
    // asked for.
    bool takeSeat() { return m_seats.fetch_sub(1, std::memory_order_relaxed) > 0; }

    void takeParts()
    {
        t_inPart = true;
        int finished = 0;
        for (int part = m_next.fetch_add(1, std::memory_order_relaxed); part < m_parts;
             part = m_next.fetch_add(1, std::memory_order_relaxed)) {
            m_work(part);
            ++finished;
        }
        t_inPart = false;
        if (finished > 0 &&
            m_done.fetch_add(finished, std::memory_order_acq_rel) + finished == m_parts)
            Futex::wakeAll(m_done);
    }

    // Returns when every part is done, whoever ran it. The last parts of the
    // helpers often end within microseconds: those are waited for on the
    // core, the rest asleep.
    void waitDone()
    {
        QElapsedTimer spun;
        spun.start();
        while (m_done.load(std::memory_order_acquire) != m_parts && spun.nsecsElapsed() < 20000)
            relax();
        for (int done = m_done.load(std::memory_order_acquire); done != m_parts;
             done = m_done.load(std::memory_order_acquire))
            Futex::sleepWhile(m_done, done);
    }

private:
    const std::function<void(int)>& m_work;
    const int m_parts;
    std::atomic<int> m_seats;
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
};

// The threads, started at the first loop that needs them and stopped when
// the program ends. Nothing here takes a lock: a caller never waits for a
// thread that is not running a part of its loop.
class Gang {
public:
    static Gang& instance()
    {
        static Gang gang;
        return gang;
    }

    ~Gang()
    {
        m_stopping.store(true);
        m_generation.fetch_add(1);
        Futex::wakeAll(m_generation);
        m_threads.clear(); // joins
    }

    bool tryRun(int parts, int threads, const std::function<void(int)>& work)
    {
        // Within a part, or while another thread's loop runs, this loop is
        // the caller's alone.
        int none = 0;
        if (t_inPart || !g_looping.compare_exchange_strong(none, 1, std::memory_order_acquire))
            return false;
        ensureThreads();
        const auto loop = std::make_shared<Loop>(work, parts, threads - 1);
        m_loop.store(loop);
        m_generation.fetch_add(1, std::memory_order_release);
        Futex::wakeAll(m_generation);
        loop->takeParts();
        loop->waitDone();
        m_loop.store(nullptr);
        if (g_looping.exchange(0, std::memory_order_release) == 2)
            Futex::wakeAll(g_looping);
        return true;
    }

private:
    void ensureThreads()
    {
        if (!m_threads.empty())
            return;
        const int helpers = ParallelRuns::maxThreads() - 1;
        const int started = m_generation.load();
        for (int t = 0; t < helpers; ++t)
            m_threads.emplace_back([this, started] { serve(started); });
    }

    void serve(int seen)
    {
        for (;;) {
            while (m_generation.load() == seen)
                Futex::sleepWhile(m_generation, seen);
            seen = m_generation.load();
            if (m_stopping.load())
                return;
            // The loop there now, whichever woke this thread.
            if (const std::shared_ptr<Loop> loop = m_loop.load(); loop && loop->takeSeat())
                loop->takeParts();
        }
    }

    std::atomic<std::shared_ptr<Loop>> m_loop;
    std::atomic<int> m_generation{0}; // wraps, only ever compared
    std::atomic<bool> m_stopping{false};
    std::vector<std::jthread> m_threads;
};

} // namespace

int ParallelRuns::maxThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void ParallelRuns::stepAside()
{
    if (g_looping.load(std::memory_order_acquire) == 0 || t_inPart || !onIdleThread())
        return;
    for (int state = g_looping.load(std::memory_order_acquire); state != 0;
         state = g_looping.load(std::memory_order_acquire)) {
        if (state == 1 && !g_looping.compare_exchange_weak(state, 2, std::memory_order_acquire))
            continue;
        Futex::sleepWhile(g_looping, 2);
    }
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
