#pragma once

// The window's checksum pass on a thread of its own, in plain C++ so that
// programs without a window (the benchmark) run exactly the same code.

#include "vellomar/ChecksumPass.h"
#include "vellomar/PassSettings.h"
#include "vellomar/RangeEntry.h"
#include "vellomar/SourceFile.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

namespace vellomar {

// How one pass ended: with its report, with the failure it threw
// (FileReadError, say), or with neither when it was stopped first. When the
// step after the pass failed, with both: the report and the step's failure.
struct PassOutcome {
    std::optional<ChecksumReport> Report;
    std::exception_ptr Failure;

    bool Stopped() const { return !Report && !Failure; }
};

// What a running pass has summed so far and will sum in all (0 for a stream
// of unknown length). Written by the pass after every block; any thread may
// read them.
struct PassCounters {
    std::atomic<std::uint64_t> Done{0};
    std::atomic<std::uint64_t> Total{0};
    // Set once the step after the pass (AfterPass) has begun, until the next
    // pass starts.
    std::atomic<bool> AfterPass{false};
};

// A step run on the worker's thread once a pass has given its report, with
// that report: storing the value it computed, say. What it throws becomes
// the outcome's failure, beside the report.
using AfterPass = std::function<void(const ChecksumReport& report)>;

// The one call from the worker into the engine's pass, on `workers` threads
// as RunParallelChecksumPass takes them (0: as many as pay for this file and
// range). `progress` is called on the calling thread only.
ChecksumReport RunEnginePass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                             unsigned workers, const PassProgress& progress);

// One whole pass on the calling thread: publishes its progress in
// `counters` and stops after the block during which `stop` was requested.
// Never throws; the outcome says how it ended.
PassOutcome RunPassUntilStopped(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                unsigned workers, std::stop_token stop, PassCounters& counters);

// Runs RunPassUntilStopped on a thread of its own, one pass at a time.
// Destroying the worker asks a running pass to stop and waits for its
// thread, so whatever the pass reads may be released right after.
class PassWorker {
public:
    // Called on the worker's thread with the outcome, as its last act.
    using Finished = std::function<void(PassOutcome outcome)>;

    PassWorker() = default;
    PassWorker(const PassWorker&) = delete;
    PassWorker& operator=(const PassWorker&) = delete;

    // Starts a pass over `file` on `workers` threads (0: as many as pay),
    // followed by `after` if given. The file must stay alive until the
    // thread has ended (Join, or the worker's destruction). Waits first for
    // the thread of an earlier pass, which must have been stopped or have
    // finished.
    void Start(SourceFile& file, const ChecksumRange& range, PassSettings settings, unsigned workers, Finished finished,
               AfterPass after = {});

    // Asks the running pass to stop after its current block; does nothing
    // when none runs. Returns at once. A pass stopped before its step after
    // ends with neither report nor failure, the step not run; a step that
    // has begun runs to its end.
    void RequestStop();

    // Waits until the thread of the last pass has ended.
    void Join();

    const PassCounters& Counters() const { return counters_; }

private:
    PassCounters counters_;
    std::jthread thread_; // last: stopped and joined before the rest goes
};

} // namespace vellomar
