#include "vellomar/ParallelPass.h"

#include "kernels/BlockSum.h"
#include "vellomar/FileErrors.h"
#include "pass/PassInternal.h"
#include "pass/SlicedPass.h"
#include "vellomar/ThreadBudget.h"
#include "vellomar/UsableCores.h"

#include <algorithm>

namespace vellomar {

namespace detail {

SlicedPass::SlicedPass(const SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                       std::uint64_t total, std::uint64_t sliceBytes, unsigned workers, ThreadBudget* budget)
    : file_(file), range_(range), settings_(settings), total_(total), sliceBytes_(sliceBytes),
      slices_((total + sliceBytes - 1) / sliceBytes),
      exclusions_(settings.Excluded, range.Start, range.Start + total, settings.Fill), digest_(settings),
      workers_(workers), budget_(budget) {
    sliceStates_.resize(slices_);
    threads_.reserve(workers);
}

SlicedPass::~SlicedPass() = default;

void SlicedPass::Run(const PassProgress& progress, ChecksumReport& report) {
    try {
        std::unique_lock lock(mutex_);
        if (budget_) {
            Spawn();
            Borrow();
        } else {
            for (unsigned k = 0; k < workers_; ++k) Spawn();
        }
        Watch(lock, progress);
    } catch (...) {
        // Leaving now would leave the workers reading to the end of the
        // range while the caller waits for them.
        stop_ = true;
        throw;
    }
    if (cancelled_) throw PassCancelled();
    if (failure_) std::rethrow_exception(failure_);
    report.Units = total_ / UnitBytes(settings_.Read);
    report.First = first_;
    report.Last = last_;
    ChecksumState state = digest_.Start();
    for (const ChecksumState& slice : sliceStates_) state = digest_.Combine(state, slice);
    digest_.Finish(report, state);
}

// One worker's life: takes slices in order until none is left, the pass is
// stopped, or a failure lower down makes the rest pointless.
void SlicedPass::Work() {
    try {
        const BlockBuffer buffer;
        for (std::uint64_t slice; !stop_ && (slice = nextSlice_++) < slices_;) {
            const std::uint64_t begin = slice * sliceBytes_;
            const std::uint64_t end = std::min(total_, begin + sliceBytes_);
            ChecksumState state = digest_.StartZero();
            for (std::uint64_t done = begin; done < end;) {
                if (stop_ || range_.Start + done >= lowestFailure_) break;
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPassBlockBytes, end - done));
                ReadBlock(buffer.get(), done, want, state);
                done += want;
                bytesDone_ += want;
            }
            sliceStates_[slice] = state;
            // Once a slice, not once a block: waking the watcher costs a
            // system call. The lock, taken and let go, orders the wake-up
            // after the watcher's look at bytesDone_: without it the watcher
            // could look, find nothing new, and only then start waiting,
            // missing this wake-up until another comes: progress reported
            // late, or none ever when the reads after this slice wait for
            // the progress callback.
            { const std::lock_guard lock(mutex_); }
            changed_.notify_one();
        }
    } catch (const FileReadError& e) {
        Fail(e.Offset(), std::current_exception());
    } catch (...) {
        Fail(range_.Start, std::current_exception());
    }
    std::lock_guard lock(mutex_);
    --running_;
    // The workers still running are covered by the calling thread's own
    // thread of the budget and the ones still borrowed.
    if (borrowed_ > 0) {
        --borrowed_;
        budget_->Give(1);
    }
    changed_.notify_one();
}

// Runs on the calling thread while the workers work, with the lock held
// except while `progress` runs: reports progress until they are done, stops
// them when the callback says so, and borrows more as slices end.
void SlicedPass::Watch(std::unique_lock<std::mutex>& lock, const PassProgress& progress) {
    std::uint64_t reported = 0;
    for (;;) {
        changed_.wait(lock, [&] { return running_ == 0 || bytesDone_ != reported; });
        const std::uint64_t done = bytesDone_;
        const bool finished = running_ == 0;
        if (progress && done != reported && !stop_) {
            lock.unlock();
            if (!progress(done, total_)) {
                cancelled_ = true;
                stop_ = true;
            }
            lock.lock();
        }
        reported = done;
        if (finished) return;
        Borrow();
    }
}

// With the lock held: borrows the budget's free threads for more workers,
// while there are slices no worker has taken yet, up to workers_ in all.
void SlicedPass::Borrow() {
    const std::uint64_t next = nextSlice_;
    if (!budget_ || stop_ || running_ == 0 || running_ >= workers_ || next >= slices_) return;
    const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(workers_ - running_, slices_ - next));
    for (unsigned taken = budget_->TakeFree(wanted); taken > 0; --taken) {
        try {
            Spawn();
        } catch (...) {
            budget_->Give(taken);
            throw;
        }
        ++borrowed_;
    }
}

// With the lock held, so the worker cannot end before it is counted.
void SlicedPass::Spawn() {
    threads_.emplace_back([this] { Work(); });
    ++running_;
}

// Reads and masks the block at `done` bytes into the range, and adds it to
// `state`.
void SlicedPass::ReadBlock(std::byte* block, std::uint64_t done, std::size_t want, ChecksumState& state) {
    const std::uint64_t offset = range_.Start + done;
    std::size_t got = 0;
    while (got < want) {
        const std::size_t more = file_.ReadAt(offset + got, {block + got, want - got});
        if (more == 0) throw FileReadError::Shrank(file_.Path(), offset + got);
        got += more;
    }
    exclusions_.Apply(block, offset, want);
    const UnitWidth width = settings_.Read;
    const std::size_t unitBytes = UnitBytes(width);
    if (done == 0) first_ = UnitRead{offset, LoadUnit(block, width, settings_.Order)};
    if (done + want == total_)
        last_ = UnitRead{offset + want - unitBytes, LoadUnit(block + want - unitBytes, width, settings_.Order)};
    digest_.Add(block, want, state);
}

// Keeps the failure a front-to-back reader would have met: the lowest.
void SlicedPass::Fail(std::uint64_t offset, std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    if (offset < lowestFailure_) {
        lowestFailure_ = offset;
        failure_ = failure;
    }
}

} // namespace detail

namespace {

// Whether more than one worker makes a pass over these bytes faster: not for
// a stream, a source that reads only in order, a range below
// kParallelPassMinBytes, or a range on a rotating disk that is not already in
// the page cache (cached pages are copied, not read from the disk, so they
// do not seek).
bool SlicingPays(const SourceFile& file, std::uint64_t start, std::uint64_t bytes) {
    if (file.IsStream() || !file.SupportsReadAt() || bytes < kParallelPassMinBytes) return false;
    return !file.OnRotatingDisk() || file.InPageCache(start, bytes);
}

} // namespace

unsigned DefaultPassWorkers(const SourceFile& file, std::uint64_t start, std::uint64_t bytes) {
    return SlicingPays(file, start, bytes) ? std::min(UsableCores(), kMaxPassWorkers) : 1;
}

ChecksumReport RunParallelChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                       unsigned workers, const PassProgress& progress) {
    return detail::RunSlicedChecksumPass(file, range, settings, workers, kPassSliceBytes, progress);
}

ChecksumReport RunParallelChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                       ThreadBudget& budget, const PassProgress& progress) {
    return detail::RunSlicedChecksumPass(file, range, settings, 0, kPassSliceBytes, progress, &budget);
}

ChecksumReport detail::RunSlicedChecksumPass(SourceFile& file, const ChecksumRange& range,
                                             const PassSettings& settings, unsigned workers,
                                             std::uint64_t sliceBytes, const PassProgress& progress,
                                             ThreadBudget* budget) {
    if (workers == 1 || file.IsStream() || !file.SupportsReadAt())
        return RunChecksumPass(file, range, settings, progress);

    // Clipped as RunChecksumPass clips: to the size the file has now, in
    // whole units.
    const std::uint64_t size = file.Size();
    const std::uint64_t length = ClippedLength(range, size);
    const std::uint64_t total = length / UnitBytes(settings.Read) * UnitBytes(settings.Read);
    if (workers == 0) {
        // Sharing a budget, the budget stands in for the cores: it is what
        // the command may read with in all.
        workers = !budget ? DefaultPassWorkers(file, range.Start, total)
                  : SlicingPays(file, range.Start, total) ? std::min(budget->Threads(), kMaxPassWorkers)
                                                          : 1;
    }
    const std::uint64_t slices = (total + sliceBytes - 1) / sliceBytes;
    workers = static_cast<unsigned>(std::min<std::uint64_t>(workers, slices));
    if (workers <= 1) return RunSinglePass(file, range, settings, size, progress);

    ChecksumReport report;
    report.Start = range.Start;
    report.Length = length;
    report.Read = settings.Read;
    file.SetPosition(range.Start);

    SlicedPass pass(file, range, settings, total, sliceBytes, workers, budget);
    pass.Run(progress, report);
    return report;
}

} // namespace vellomar
