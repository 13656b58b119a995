/*
 * Sleeps and wakes on an atomic int, with private futex system calls on Linux and with std::atomic
 * wait and notify_all elsewhere.
 */
#include "Futex.h"

#include <QtGlobal>
#include <climits>
#if defined(Q_OS_LINUX)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The futex call addresses the atomic as a plain int, which needs equal sizes.
static_assert(sizeof(std::atomic<int>) == sizeof(int));

void Futex::sleepWhile(std::atomic<int>& word, int value)
{
#if defined(Q_OS_LINUX)
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr,
            0);
#else
    word.wait(value);
#endif
}

void Futex::wakeAll(std::atomic<int>& word)
{
#if defined(Q_OS_LINUX)
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
#else
    word.notify_all();
#endif
}
