#pragma once

#include <pthread.h>
#include <sched.h>
#include <thread>

namespace plumet::test {

// Makes the calling thread one of the idle class, as the program's
// background threads are; whether it could.
inline bool makeThisThreadIdle()
{
    const sched_param none{};
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0;
}

// Whether this system lets a thread take the idle class (asked on a thread
// of its own, so the caller's stays as it is).
inline bool idleClassAllowed()
{
    bool allowed = false;
    std::thread([&allowed] { allowed = makeThisThreadIdle(); }).join();
    return allowed;
}

} // namespace plumet::test
