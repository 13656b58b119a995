// The allocator every program of ours runs on. glibc's sets small freed
// blocks aside and sorts them out at the next large allocation from the same
// heap: after a big blog's records were let go (on whatever thread), the key
// typed next paid tens of milliseconds for it, and giving the memory back
// took a whole-heap trim that held the main thread's heap locked while it
// walked it. jemalloc frees into size classes straight away and gives pages
// back on a thread of its own, a little at a time.
//
// This file is linked into each program rather than into a library: jemalloc
// reads its settings from the program, and the operators below must come
// before every library's in the order symbols are looked up.
#include <cstdlib>
#include <new>

// Built without jemalloc (under the sanitizers, whose allocator checks every
// delete) this file holds nothing.
#ifdef PLUMET_HEAP_RETURNS_PAGES

#include <jemalloc/jemalloc.h>
#include <pthread.h>
#include <sched.h>
#include <thread>

extern "C" {
// Pages freed go back on jemalloc's own thread, never on ours: what a blog
// let go is back with the system within a second or two. The thread is
// started below, not here.
__attribute__((used, visibility("default"))) const char* malloc_conf =
    "dirty_decay_ms:1000,muzzy_decay_ms:0";
}

namespace {

// jemalloc's thread gives pages back in runs of several milliseconds (a big
// blog let go is hundreds of megabytes). At the priority of our threads it
// kept the core that the display server, or our thread reading its events,
// had been woken on, and a key's repaint waited for it. Started from a thread
// of the idle class it is of that class too: any other thread that wakes
// takes its core at once, and the pages go back when a core is free.
const bool pagesGoBackWhenIdle = [] {
    std::thread([] {
        const sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
        bool on = true;
        mallctl("background_thread", nullptr, nullptr, &on, sizeof on);
    }).join();
    return true;
}();

} // namespace

// A sized delete trusts the size it is given to find the block's class, and
// the web engine's library gives wrong ones (a block of 96 bytes freed as one
// of 24): jemalloc's caches were corrupted and the program crashed. Every
// delete here lets the allocator find the size itself, as glibc always does.
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

#endif
