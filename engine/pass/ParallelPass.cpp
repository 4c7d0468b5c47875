#include "vellomar/ParallelPass.h"

#include "kernels/BlockSum.h"
#include "vellomar/FileErrors.h"
#include "pass/PassInternal.h"
#include "vellomar/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellomar {

namespace {

// The whole slice of a range, its sum and where it went wrong, shared by the
// workers of one pass.
class SharedPass {
public:
    SharedPass(const SourceFile& file, const ChecksumRange& range, const PassSettings& settings, std::uint64_t total,
               std::uint64_t sliceBytes, unsigned workers)
        : file_(file), range_(range), settings_(settings), total_(total), sliceBytes_(sliceBytes),
          slices_((total + sliceBytes - 1) / sliceBytes),
          exclusions_(settings.Excluded, range.Start, range.Start + total, settings.Fill), running_(workers) {}

    // One worker's life: takes slices in order until none is left, the pass
    // is cancelled, or a failure lower down makes the rest pointless.
    void Work() {
        std::uint64_t sum = 0;
        try {
            const detail::BlockBuffer buffer;
            for (std::uint64_t slice; (slice = nextSlice_++) < slices_;) {
                const std::uint64_t begin = slice * sliceBytes_;
                const std::uint64_t end = std::min(total_, begin + sliceBytes_);
                for (std::uint64_t done = begin; done < end;) {
                    if (stop_ || range_.Start + done >= lowestFailure_) break;
                    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPassBlockBytes, end - done));
                    sum += SumBlock(buffer.get(), done, want);
                    done += want;
                    bytesDone_ += want;
                }
                // Once a slice, not once a block: waking the watcher costs a
                // system call.
                changed_.notify_one();
            }
        } catch (const FileReadError& e) {
            Fail(e.Offset(), std::current_exception());
        } catch (...) {
            Fail(range_.Start, std::current_exception());
        }
        std::lock_guard lock(mutex_);
        sum_ += sum;
        --running_;
        changed_.notify_one();
    }

    // Runs on the calling thread while the workers work: reports progress
    // until they are done, and stops them when the callback says so.
    void Watch(const PassProgress& progress) {
        std::unique_lock lock(mutex_);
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
        }
    }

    void Finish(ChecksumReport& report) {
        if (cancelled_) throw PassCancelled();
        if (failure_) std::rethrow_exception(failure_);
        report.Units = total_ / UnitBytes(settings_.Read);
        report.First = first_;
        report.Last = last_;
        report.Sum = sum_;
    }

private:
    // Reads, masks and sums the block at `done` bytes into the range.
    std::uint64_t SumBlock(std::byte* block, std::uint64_t done, std::size_t want) {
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
        return SumUnits(block, want / unitBytes, width, settings_.Order);
    }

    // Keeps the failure a front-to-back reader would have met: the lowest.
    void Fail(std::uint64_t offset, std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (offset < lowestFailure_) {
            lowestFailure_ = offset;
            failure_ = failure;
        }
    }

    const SourceFile& file_;
    const ChecksumRange range_;
    const PassSettings& settings_;
    const std::uint64_t total_;
    const std::uint64_t sliceBytes_;
    const std::uint64_t slices_;
    const detail::ExcludedSpans exclusions_;

    std::atomic<std::uint64_t> nextSlice_{0};
    std::atomic<std::uint64_t> bytesDone_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> lowestFailure_{UINT64_MAX};
    // Each written by the one worker that reads that block; read after the
    // workers are joined.
    std::optional<UnitRead> first_, last_;

    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned running_;
    std::uint64_t sum_ = 0;
    std::exception_ptr failure_;
    bool cancelled_ = false;
};

} // namespace

unsigned DefaultPassWorkers(const SourceFile& file, std::uint64_t start, std::uint64_t bytes) {
    if (file.IsStream() || !file.SupportsReadAt() || bytes < kParallelPassMinBytes) return 1;
    // Cached pages are copied, not read from the disk, so they do not seek.
    if (file.OnRotatingDisk() && !file.InPageCache(start, bytes)) return 1;
    return std::min(UsableCores(), kMaxPassWorkers);
}

ChecksumReport RunParallelChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                       unsigned workers, const PassProgress& progress) {
    return detail::RunSlicedChecksumPass(file, range, settings, workers, kPassSliceBytes, progress);
}

ChecksumReport detail::RunSlicedChecksumPass(SourceFile& file, const ChecksumRange& range,
                                             const PassSettings& settings, unsigned workers,
                                             std::uint64_t sliceBytes, const PassProgress& progress) {
    if (workers == 1 || file.IsStream() || !file.SupportsReadAt())
        return RunChecksumPass(file, range, settings, progress);

    // Clipped as RunChecksumPass clips: to the size the file has now, in
    // whole units.
    const std::uint64_t size = file.Size();
    const std::uint64_t length = ClippedLength(range, size);
    const std::uint64_t total = length / UnitBytes(settings.Read) * UnitBytes(settings.Read);
    if (workers == 0) workers = DefaultPassWorkers(file, range.Start, total);
    const std::uint64_t slices = (total + sliceBytes - 1) / sliceBytes;
    workers = static_cast<unsigned>(std::min<std::uint64_t>(workers, slices));
    if (workers <= 1) return RunSinglePass(file, range, settings, size, progress);

    ChecksumReport report;
    report.Start = range.Start;
    report.Length = length;
    report.Read = settings.Read;
    file.SetPosition(range.Start);

    SharedPass pass(file, range, settings, total, sliceBytes, workers);
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (unsigned k = 0; k < workers; ++k) threads.emplace_back([&pass] { pass.Work(); });
        pass.Watch(progress);
    }
    pass.Finish(report);
    return report;
}

} // namespace vellomar
