#pragma once

// The workings of one parallel pass, for RunSlicedChecksumPass and for tests
// that need its workers to outlive a failure of the thread watching them.

#include "pass/PassInternal.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/ThreadBudget.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellomar::detail {

// The slices of a range, the workers that read them, their sum and where it
// went wrong. The calling thread starts the workers and watches them; they
// stop when the slices run out, when the pass is cancelled or its watching
// fails, or when a failure lower down makes the rest pointless. Destroying
// the pass waits for its workers.
class SlicedPass {
public:
    // The first `total` bytes of `range` (whole units, within the file) in
    // slices of `sliceBytes`. Without `budget`, `workers` workers read them.
    // With one, the calling thread's own thread of the budget goes to the
    // first worker and the others are borrowed from it: as many as are
    // free when the pass starts, and more whenever a slice ends while some
    // are free and slices are left, up to `workers` in all.
    SlicedPass(const SourceFile& file, const ChecksumRange& range, const PassSettings& settings, std::uint64_t total,
               std::uint64_t sliceBytes, unsigned workers, ThreadBudget* budget);
    ~SlicedPass();
    SlicedPass(const SlicedPass&) = delete;
    SlicedPass& operator=(const SlicedPass&) = delete;

    // Starts the workers and watches them on the calling thread, telling
    // `progress` as they go, until every one has stopped; then fills in the
    // sum, the count and the first and last units of `report`. Throws what
    // stopped the pass: PassCancelled, the lowest failed read, or what
    // `progress` threw. When that comes from this thread (`progress`, or a
    // thread that could not be started) the workers are told to stop first,
    // so they end after the block they are reading.
    void Run(const PassProgress& progress, ChecksumReport& report);

private:
    void Work();
    void Watch(std::unique_lock<std::mutex>& lock, const PassProgress& progress);
    void Borrow();
    void Spawn();
    void ReadBlock(std::byte* block, std::uint64_t done, std::size_t want, ChecksumState& state);
    void Fail(std::uint64_t offset, std::exception_ptr failure);

    const SourceFile& file_;
    const ChecksumRange range_;
    const PassSettings& settings_;
    const std::uint64_t total_;
    const std::uint64_t sliceBytes_;
    const std::uint64_t slices_;
    const ExcludedSpans exclusions_;
    const PassDigest digest_;
    const unsigned workers_;
    ThreadBudget* const budget_;

    std::atomic<std::uint64_t> nextSlice_{0};
    std::atomic<std::uint64_t> bytesDone_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> lowestFailure_{UINT64_MAX};
    // Each written by the one worker that reads that block; read once every
    // worker has stopped.
    std::optional<UnitRead> first_, last_;
    // Each slice's state from a zero start, written by the worker that reads the slice and combined in
    // order at the end.
    std::vector<ChecksumState> sliceStates_;

    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned running_ = 0;
    unsigned borrowed_ = 0; // threads of the budget this pass holds now
    std::exception_ptr failure_;
    bool cancelled_ = false;

    std::vector<std::jthread> threads_; // last: joined before the rest goes
};

} // namespace vellomar::detail
