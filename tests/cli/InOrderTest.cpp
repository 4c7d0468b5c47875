// Items computed on several threads and emitted in order, one at a time,
// by whichever thread is free to: a slow emit holds up no other thread.

#include "InOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace vellomar::cli {
namespace {

// Whatever the threads and however the items' times differ, each result is
// emitted once, in order, never while another is; every thread leaves.
TEST(InOrder, EmitsEachResultOnceInOrderNeverTwoAtOnce) {
    struct Case {
        std::size_t count;
        unsigned workers;
    };
    for (const Case c : {Case{100, 1}, Case{100, 3}, Case{100, 8}, Case{2, 8}, Case{0, 3}}) {
        std::vector<std::size_t> order;
        std::atomic<int> emitting{0};
        std::atomic<unsigned> left{0};
        InOrder<std::size_t>(
            c.count, c.workers,
            [&](std::size_t i) {
                // Later items are often done first.
                for (std::size_t k = 0; k < (c.count - i) % 7; ++k) std::this_thread::yield();
                return i * i;
            },
            [&](std::size_t i, std::size_t& square) {
                EXPECT_EQ(emitting.fetch_add(1), 0) << "two emits at once";
                EXPECT_EQ(square, i * i);
                order.push_back(i);
                std::this_thread::yield();
                emitting.fetch_sub(1);
            },
            [&] { ++left; });
        std::vector<std::size_t> all(c.count);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(order, all) << c.count << " items on " << c.workers;
        EXPECT_EQ(left, std::min<std::size_t>(c.workers, c.count)) << c.count << " items on " << c.workers;
    }
}

// The emit of the first item waits until another thread has taken the last
// item, which that thread can do only once it has kept the result it was
// computing while the emit ran: neither may need the emitting thread's lock.
TEST(InOrder, ASlowEmitHoldsUpOnlyItsOwnThread) {
    std::mutex mutex;
    std::condition_variable changed;
    bool emittingFirst = false, lastTaken = false;
    const auto await = [&](bool& flag) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return flag; });
    };
    const auto set = [&](bool& flag) {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    };

    std::vector<std::size_t> order;
    InOrder<std::size_t>(
        3, 2,
        [&](std::size_t i) {
            if (i == 1) await(emittingFirst);
            if (i == 2) set(lastTaken);
            return i;
        },
        [&](std::size_t i, std::size_t&) {
            if (i == 0) {
                set(emittingFirst);
                await(lastTaken);
            }
            order.push_back(i);
        });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

// A failure of compute or of emit reaches the caller once every thread has
// left, and nothing after the failed item is emitted.
TEST(InOrder, AFailureReachesTheCallerAndNothingAfterItIsEmitted) {
    const std::size_t count = 50, failing = 20;
    for (const bool inEmit : {false, true})
        for (const unsigned workers : {1u, 3u}) {
            std::vector<std::size_t> order;
            std::atomic<unsigned> left{0};
            try {
                InOrder<std::size_t>(
                    count, workers,
                    [&](std::size_t i) {
                        if (!inEmit && i == failing) throw std::runtime_error("compute");
                        return i;
                    },
                    [&](std::size_t i, std::size_t&) {
                        if (inEmit && i == failing) throw std::runtime_error("emit");
                        order.push_back(i);
                    },
                    [&] { ++left; });
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), inEmit ? "emit" : "compute");
                EXPECT_EQ(left, workers) << "a thread still running";
            }
            std::vector<std::size_t> prefix(order.size());
            std::iota(prefix.begin(), prefix.end(), 0);
            EXPECT_EQ(order, prefix) << "emit " << inEmit << ", " << workers << " threads";
            if (inEmit) EXPECT_EQ(order.size(), failing);
            else EXPECT_LE(order.size(), failing);
        }
}

// Items taken from a stream: a take that waits (for the next line of a
// pipe) holds up no result that is ready, here the first item's emit, which
// the second take waits for.
TEST(InOrder, ATakeThatWaitsHoldsUpNoReadyResult) {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstEmitted = false;
    int taken = 0;
    std::vector<int> order;
    InOrderStream<int, int>(
        2, 8,
        [&]() -> std::optional<int> {
            if (taken == 1) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return firstEmitted; });
            }
            if (taken == 3) return std::nullopt;
            return taken++;
        },
        [](int& item) { return item * 10; },
        [&](int& item, int& result) {
            EXPECT_EQ(result, item * 10);
            order.push_back(item);
            std::lock_guard lock(mutex);
            firstEmitted = true;
            changed.notify_all();
        });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// However the computations' times differ, no more than `ahead` items are
// ever taken and not yet emitted: memory stays bounded for a stream of any
// length.
TEST(InOrder, NoMoreThanAheadItemsAreTakenBeforeTheirEmit) {
    for (const std::size_t ahead : {1, 3}) {
        std::atomic<std::size_t> taken{0}, emitted{0};
        std::vector<std::size_t> order;
        InOrderStream<std::size_t, std::size_t>(
            4, ahead,
            [&]() -> std::optional<std::size_t> {
                EXPECT_LT(taken - emitted, ahead);
                if (taken == 200) return std::nullopt;
                return taken++;
            },
            [](std::size_t& item) {
                for (std::size_t k = 0; k < item % 5; ++k) std::this_thread::yield();
                return item;
            },
            [&](std::size_t& item, std::size_t&) {
                order.push_back(item);
                ++emitted;
            });
        std::vector<std::size_t> all(200);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(order, all) << ahead;
    }
}

} // namespace
} // namespace vellomar::cli
