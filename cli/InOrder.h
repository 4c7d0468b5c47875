#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellomar::cli {

// Computes items 0 .. count-1 on `workers` threads (the calling thread and
// workers - 1 more), each taking the next item in order, and hands every
// result to `emit` in item order, each as soon as it and all before it are
// done. Whichever thread finishes the item that is next in line emits it,
// and any done after it, unless another thread is emitting already, which
// then emits it too. Taking items and keeping results is done under a lock
// that is never held while `emit` runs, so a slow `emit` (a full pipe on
// standard output) holds up only the thread running it, while the others
// go on computing. Output keeps the order of the items, `emit` never runs
// twice at once, and no thread waits for another to wake up. A failure of
// `compute` or `emit` reaches the caller once every thread has stopped; no
// item is emitted once one has failed. Each thread calls `leave` (when
// given; it must not throw) as it stops taking items, so that whatever it
// held for them may go to the others.
template <typename Result>
void InOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t)>& compute,
             const std::function<void(std::size_t, Result&)>& emit, const std::function<void()>& leave = {}) {
    if (count == 0) return;
    std::vector<std::optional<Result>> done(count);
    std::mutex mutex;        // guards everything below
    std::size_t next = 0;    // the next item to compute
    std::size_t emitted = 0; // the items emitted so far; changed only by the emitting thread
    bool emitting = false;   // a thread is emitting: the others leave their results to it
    std::exception_ptr failure;

    // With the lock held: unless another thread is at it, emits the results
    // that are next in line, letting go of the lock while `emit` runs. The
    // emitting thread looks again under the lock before it stops, so a
    // result kept while it was emitting is never left behind.
    const auto emitReady = [&](std::unique_lock<std::mutex>& lock) {
        if (emitting) return;
        emitting = true;
        while (!failure && emitted < count && done[emitted]) {
            // Only the emitting thread touches an item this low once it is
            // done, so it needs no lock while emitting it.
            const std::size_t item = emitted;
            lock.unlock();
            try {
                emit(item, *done[item]);
                done[item].reset();
            } catch (...) {
                lock.lock();
                if (!failure) failure = std::current_exception();
                break;
            }
            lock.lock();
            ++emitted;
        }
        emitting = false;
    };

    const auto work = [&] {
        std::unique_lock lock(mutex);
        while (!failure && next < count) {
            const std::size_t item = next++;
            lock.unlock();
            std::optional<Result> result;
            try {
                result.emplace(compute(item));
            } catch (...) {
                lock.lock();
                if (!failure) failure = std::current_exception();
                break;
            }
            lock.lock();
            if (failure) break;
            done[item] = std::move(result);
            emitReady(lock);
        }
        lock.unlock();
        if (leave) leave();
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), count);
        for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace vellomar::cli
