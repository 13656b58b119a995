#pragma once

#include <atomic>

// Sleeping on a word until another thread changes it, with the kernel's
// futex where there is one. std::atomic's own wait yields the core a few
// times before it sleeps, and a yield hands the core to any thread queued on
// it, one of the idle class among them, for a whole slice (3 to 4 ms): the
// thread that yielded waits that long to run again.
namespace Futex {

// Sleeps while `word` holds `value`; may return early, so check again.
void sleepWhile(std::atomic<int>& word, int value);

// Wakes every thread sleeping on `word`.
void wakeAll(std::atomic<int>& word);

} // namespace Futex
