#pragma once

#include <mutex>

namespace vellomar {

// The threads that may read at once, shared by every pass of one command
// however many files it sums. Each thread that runs passes (one per file
// summed side by side) holds one of them for as long as it runs; the rest
// are free. A pass over a large range borrows free ones for slice workers,
// without ever waiting for them, and gives each back as its worker ends;
// a thread that has no more files to sum gives its own back. So no more
// than Threads() read at once, and a file is sliced only with threads that
// no other file is reading with.
class ThreadBudget {
public:
    // `threads` in all, `held` of them by the threads that are about to run
    // passes (at most `threads`).
    ThreadBudget(unsigned threads, unsigned held) : threads_(threads), free_(held < threads ? threads - held : 0) {}
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    unsigned Threads() const { return threads_; }

    // Takes as many free threads as there are, up to `most`, without
    // waiting; returns how many it took.
    unsigned TakeFree(unsigned most) {
        std::lock_guard lock(mutex_);
        const unsigned taken = most < free_ ? most : free_;
        free_ -= taken;
        return taken;
    }

    // Gives back `count` threads taken or held.
    void Give(unsigned count) {
        std::lock_guard lock(mutex_);
        free_ += count;
    }

    unsigned Free() const {
        std::lock_guard lock(mutex_);
        return free_;
    }

private:
    const unsigned threads_;
    mutable std::mutex mutex_;
    unsigned free_;
};

} // namespace vellomar
