#pragma once

#include <functional>

// Runs the parts of a short loop on a few threads kept for it, the calling
// thread among them, and returns when every part is done: for work a thread
// waits on (a key of the search, a pass over a big list's rows), where
// starting threads anew at each call costs more than the work itself when
// the machine is busy.
//
// One loop at a time: a call made while another runs (from another thread,
// or from within a part) does all its parts on its own thread.
class ParallelRuns {
public:
    // Calls work(part) once for each part in [0, parts), on up to `threads`
    // threads in all.
    static void run(int parts, int threads, const std::function<void(int)>& work);

    // The threads a loop may take at most: the cores, up to eight.
    static int maxThreads();

    // Called by long background work on threads of the idle class between
    // its small steps (a document of an index): sleeps while a loop runs, so
    // that the loop has every core. The kernel still hands an idle-class
    // thread a whole slice now and then, even beside a runnable thread of
    // ours, and a loop waits for its slowest part. On other threads, and
    // within a loop's part, it returns at once.
    static void stepAside();
};
