#include "ParallelRuns.h"

#include "Futex.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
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

// The threads, started at the first loop that needs them and stopped when
// the program ends, and the loop they run. Nothing here takes a lock, not
// even a spinning one: a caller never waits for a thread that is not running
// a part of its loop. A part is claimed by the thread that runs it, when it
// runs: a helper the scheduler has not let run yet (its core busy with other
// work) holds nothing, and the loop's other threads take its share.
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
        m_wakes.fetch_add(1);
        Futex::wakeAll(m_wakes);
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
        // Closed while the loop is set out: a helper late from the last loop
        // claims nothing of this one, and one that reads this loop's parts
        // sees it closed, or open as this loop.
        const quint64 generation = ((m_claim.load(std::memory_order_relaxed) >> 32) + 1) << 32;
        m_claim.store(generation | Closed, std::memory_order_relaxed);
        m_work.store(&work, std::memory_order_release);
        m_parts.store(parts, std::memory_order_release);
        m_done.store(0, std::memory_order_relaxed);
        m_seats.store(threads - 1, std::memory_order_relaxed);
        m_claim.store(generation, std::memory_order_release);
        m_wakes.fetch_add(1, std::memory_order_release);
        Futex::wakeAll(m_wakes);
        takeParts();
        waitDone(parts);
        if (g_looping.exchange(0, std::memory_order_release) == 2)
            Futex::wakeAll(g_looping);
        return true;
    }

private:
    static constexpr quint64 Closed = 0xffffffff;

    void ensureThreads()
    {
        if (!m_threads.empty())
            return;
        const int helpers = ParallelRuns::maxThreads() - 1;
        const int started = m_wakes.load();
        for (int t = 0; t < helpers; ++t)
            m_threads.emplace_back([this, started] { serve(started); });
    }

    // The next part of the loop there now, in `part` with the loop's count
    // of parts; false when none is left. A claim that succeeds is of a loop
    // still running, whose work and count it reads: the loop cannot end, nor
    // another be set out, before that part is done.
    bool claim(int& part, int& parts)
    {
        quint64 current = m_claim.load(std::memory_order_acquire);
        for (;;) {
            parts = m_parts.load(std::memory_order_acquire);
            const quint64 next = current & Closed;
            if (next >= quint64(parts))
                return false;
            if (m_claim.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
                part = int(next);
                return true;
            }
        }
    }

    void takeParts()
    {
        t_inPart = true;
        int finished = 0, part = 0, parts = 0;
        // Counted done at the end only: until then the loop waits for this
        // thread, so that every claim made here is of the same loop.
        while (claim(part, parts)) {
            (*m_work.load(std::memory_order_relaxed))(part);
            ++finished;
        }
        t_inPart = false;
        if (finished > 0 &&
            m_done.fetch_add(finished, std::memory_order_acq_rel) + finished == parts)
            Futex::wakeAll(m_done);
    }

    // Returns when every part is done, whoever ran it. The last parts of the
    // helpers often end within microseconds: those are waited for on the
    // core, the rest asleep.
    void waitDone(int parts)
    {
        QElapsedTimer spun;
        spun.start();
        while (m_done.load(std::memory_order_acquire) != parts && spun.nsecsElapsed() < 20000)
            relax();
        for (int done = m_done.load(std::memory_order_acquire); done != parts;
             done = m_done.load(std::memory_order_acquire))
            Futex::sleepWhile(m_done, done);
    }

    void serve(int seen)
    {
        for (;;) {
            while (m_wakes.load(std::memory_order_acquire) == seen)
                Futex::sleepWhile(m_wakes, seen);
            seen = m_wakes.load(std::memory_order_acquire);
            if (m_stopping.load())
                return;
            // The loop there now, whichever woke this thread; it takes at
            // most the threads it was asked for.
            if (m_seats.fetch_sub(1, std::memory_order_relaxed) > 0)
                takeParts();
        }
    }

    // The loop's number in its high half, its next part in the low one.
    std::atomic<quint64> m_claim{Closed};
    std::atomic<const std::function<void(int)>*> m_work{nullptr};
    std::atomic<int> m_parts{0};
    std::atomic<int> m_done{0};
    std::atomic<int> m_seats{0};
    std::atomic<int> m_wakes{0}; // counts loops set out; wraps, only ever compared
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
