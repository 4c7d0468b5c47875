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
// and any done after it, under a lock: so output keeps the order of the
// command line, `emit` never runs twice at once, and no thread waits for
// another to wake up. A failure of `compute` or `emit` reaches the caller
// once every thread has stopped; no item after it is emitted.
template <typename Result>
void InOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t)>& compute,
             const std::function<void(std::size_t, Result&)>& emit) {
    std::vector<std::optional<Result>> done(count);
    std::mutex mutex;
    std::size_t next = 0;    // the next item to compute
    std::size_t emitted = 0; // the items emitted so far
    std::exception_ptr failure;

    const auto work = [&] {
        for (;;) {
            std::size_t item;
            {
                std::lock_guard lock(mutex);
                if (failure || next == count) return;
                item = next++;
            }
            std::optional<Result> result;
            try {
                result.emplace(compute(item));
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                return;
            }
            std::lock_guard lock(mutex);
            if (failure) return;
            done[item] = std::move(result);
            try {
                for (; emitted < count && done[emitted]; ++emitted) {
                    emit(emitted, *done[emitted]);
                    done[emitted].reset();
                }
            } catch (...) {
                failure = std::current_exception();
                return;
            }
        }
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
