#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellomar::cli {

// Computes items 0 .. count-1 on up to `workers` threads, each taking the
// next item in order, and hands every result to `emit` on the calling thread
// in item order, each as soon as it and all before it are done. So output
// keeps the order of the command line however the work interleaves. A
// failure of `compute` reaches the caller when its item's turn comes.
template <typename Result>
void InOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t)>& compute,
             const std::function<void(std::size_t, Result&)>& emit) {
    if (workers <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result result = compute(i);
            emit(i, result);
        }
        return;
    }
    struct Slot {
        std::optional<Result> Value;
        std::exception_ptr Failure;
        bool Done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable done;
    std::size_t next = 0;
    bool stopping = false;

    const auto work = [&] {
        for (;;) {
            std::size_t item;
            {
                std::lock_guard lock(mutex);
                if (stopping || next == count) return;
                item = next++;
            }
            Slot slot;
            try {
                slot.Value.emplace(compute(item));
            } catch (...) {
                slot.Failure = std::current_exception();
            }
            slot.Done = true;
            std::lock_guard lock(mutex);
            slots[item] = std::move(slot);
            done.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    // Stops the workers taking more items if emit throws.
    struct StopOnExit {
        std::mutex& Mutex;
        bool& Stopping;
        ~StopOnExit() {
            std::lock_guard lock(Mutex);
            Stopping = true;
        }
    };
    const unsigned count32 = static_cast<unsigned>(std::min<std::size_t>(workers, count));
    for (unsigned k = 0; k < count32; ++k) threads.emplace_back(work);
    const StopOnExit stop{mutex, stopping};
    for (std::size_t i = 0; i < count; ++i) {
        Slot slot;
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return slots[i].Done; });
            slot = std::move(slots[i]);
        }
        if (slot.Failure) std::rethrow_exception(slot.Failure);
        emit(i, *slot.Value);
    }
}

} // namespace vellomar::cli
