#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellomar::cli {

// Takes items one at a time from `take` (which returns nothing once there
// are no more), computes each on `threads` threads (the calling thread and
// threads - 1 more), each taking the next item in turn, and hands every
// result with its item to `emit` in the order the items were taken, each as
// soon as it and all before it are done. Whichever thread finishes the item
// that is next in line emits it, and any done after it, unless another
// thread is emitting already, which then emits it too. Neither taking an
// item nor keeping a result waits for `emit`, which runs without the lock,
// so a slow `emit` (a full pipe on standard output) holds up only the thread
// running it while the others go on computing; and `take` runs under a lock
// of its own, so a `take` that waits (for the next line of a pipe) holds up
// no result that is ready. At most `ahead` items are taken and not yet
// emitted: a thread that would take more waits for the emits, so memory
// stays bounded however many items come. Output keeps the order of the
// items and `emit` never runs twice at once. A failure of `take`, `compute`
// or `emit` reaches the caller once every thread has stopped; no item is
// emitted once one has failed. Each thread calls `leave` (when given; it
// must not throw) as it stops taking items, so that whatever it held for
// them may go to the others.
template <typename Item, typename Result>
void InOrderStream(unsigned threads, std::size_t ahead, const std::function<std::optional<Item>()>& take,
                   const std::function<Result(Item&)>& compute, const std::function<void(Item&, Result&)>& emit,
                   const std::function<void()>& leave = {}) {
    struct Slot {
        Item Taken;
        std::optional<Result> Done;
    };
    std::mutex taking;            // held while `take` runs
    std::mutex mutex;             // guards everything below
    std::condition_variable room; // an item emitted, the items ended, or a failure
    std::deque<Slot> slots;       // the items taken and not yet emitted, in order; only the emitting thread pops
    bool emitting = false;        // a thread is emitting: the others leave their results to it
    bool ended = false;           // `take` gave nothing
    std::exception_ptr failure;
    ahead = std::max<std::size_t>(ahead, 1);

    // With the lock held, in a handler: keeps the first failure.
    const auto fail = [&] {
        if (!failure) failure = std::current_exception();
        room.notify_all();
    };

    // With the lock held: unless another thread is at it, emits the results
    // that are next in line, letting go of the lock while `emit` runs. The
    // emitting thread looks again under the lock before it stops, so a
    // result kept while it was emitting is never left behind.
    const auto emitReady = [&](std::unique_lock<std::mutex>& lock) {
        if (emitting) return;
        emitting = true;
        while (!failure && !slots.empty() && slots.front().Done) {
            // Only the emitting thread touches the first slot once it is
            // done, and adding slots at the back moves none, so it needs no
            // lock while emitting it.
            Slot& slot = slots.front();
            lock.unlock();
            try {
                emit(slot.Taken, *slot.Done);
            } catch (...) {
                lock.lock();
                fail();
                break;
            }
            lock.lock();
            slots.pop_front();
            room.notify_all();
        }
        emitting = false;
    };

    // Runs a step outside the lock; a throw fails the run (false: stop).
    const auto attempt = [&](auto&& step) {
        try {
            step();
            return true;
        } catch (...) {
            std::unique_lock lock(mutex);
            fail();
            return false;
        }
    };

    const auto work = [&] {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock takeLock(taking);
                {
                    std::unique_lock lock(mutex);
                    room.wait(lock, [&] { return failure || ended || slots.size() < ahead; });
                    if (failure || ended) break;
                }
                std::optional<Item> item;
                if (!attempt([&] { item = take(); })) break;
                std::unique_lock lock(mutex);
                if (failure) break;
                if (!item) {
                    ended = true;
                    room.notify_all();
                    break;
                }
                slot = &slots.emplace_back(Slot{std::move(*item), std::nullopt});
            }
            std::optional<Result> result;
            if (!attempt([&] { result.emplace(compute(slot->Taken)); })) break;
            std::unique_lock lock(mutex);
            if (failure) break;
            slot->Done = std::move(result);
            emitReady(lock);
        }
        if (leave) leave();
    };
    {
        std::vector<std::jthread> helpers;
        for (unsigned k = 1; k < std::max(threads, 1u); ++k) helpers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

// Items 0 .. count-1, computed on `workers` threads (no more than there are
// items) and emitted in order, as InOrderStream does.
template <typename Result>
void InOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t)>& compute,
             const std::function<void(std::size_t, Result&)>& emit, const std::function<void()>& leave = {}) {
    if (count == 0) return;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1u), count));
    std::size_t next = 0;
    InOrderStream<std::size_t, Result>(
        threads, 16 * std::size_t{threads},
        [&]() -> std::optional<std::size_t> {
            if (next == count) return std::nullopt;
            return next++;
        },
        [&](std::size_t& item) { return compute(item); },
        [&](std::size_t& item, Result& result) { emit(item, result); }, leave);
}

} // namespace vellomar::cli
