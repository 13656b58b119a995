#pragma once

#include <QThreadPool>
#include <type_traits>
#include <utility>

// Destroys a large value on a pool thread. Freeing the containers a big blog
// or library leaves behind can hold the calling thread for tens of
// milliseconds, in the turn that should paint or answer a key. The value
// must own nothing that belongs to the calling thread (no QObjects, no
// entries): plain values only.
template <typename T> void freeOnWorker(T&& value)
{
    using Held = std::decay_t<T>;
    QThreadPool::globalInstance()->start(
        [held = Held(std::forward<T>(value))]() mutable { held = Held{}; });
}
