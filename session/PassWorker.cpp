/*
 * Runs a checksum pass on a background thread that can be stopped, with shared counters showing
 * its progress. Start launches the pass, then an optional step on its report, then the finished
 * callback, both on that same thread. RequestStop only signals; Join waits.
 */
#include "PassWorker.h"

#include "vellomar/ParallelPass.h"

#include <utility>

namespace vellomar {

ChecksumReport RunEnginePass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                             unsigned workers, const PassProgress& progress) {
    return RunParallelChecksumPass(file, range, settings, workers, progress);
}

// The outcome tells three endings apart: a report on success, a Failure on an error, and neither
// when the pass was cancelled.
PassOutcome RunPassUntilStopped(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                unsigned workers, std::stop_token stop, PassCounters& counters) {
    counters.Done = 0;
    counters.Total = 0;
    PassOutcome outcome;
    try {
        outcome.Report = RunEnginePass(file, range, settings, workers, [&](std::uint64_t done, std::uint64_t total) {
            counters.Done = done;
            counters.Total = total;
            return !stop.stop_requested();
        });
    } catch (const PassCancelled&) {
    } catch (...) {
        outcome.Failure = std::current_exception();
    }
    return outcome;
}

void PassWorker::Start(SourceFile& file, const ChecksumRange& range, PassSettings settings, unsigned workers,
                       Finished finished, AfterPass after) {
    // Waits for an earlier pass without stopping it, so call RequestStop first to cut that wait
    // short.
    Join();
    counters_.Done = 0;
    counters_.Total = 0;
    counters_.AfterPass = false;
    // The file is captured by reference and must outlive the thread; range and settings are copied
    // or moved in.
    thread_ = std::jthread([this, &file, range, settings = std::move(settings), workers, finished = std::move(finished),
                            after = std::move(after)](std::stop_token stop) {
        PassOutcome outcome = RunPassUntilStopped(file, range, settings, workers, stop, counters_);
        if (after && outcome.Report) {
            // A stop asked for after the last block still comes before the
            // step: the whole thing is then stopped, with nothing done.
            if (stop.stop_requested()) {
                outcome.Report.reset();
            } else {
                counters_.AfterPass = true;
                try {
                    after(*outcome.Report);
                } catch (...) {
                    // The report stays set beside the Failure, since the pass itself succeeded.
                    outcome.Failure = std::current_exception();
                }
            }
        }
        // An exception escaping this callback would terminate the program.
        if (finished) finished(std::move(outcome));
    });
}

void PassWorker::RequestStop() { thread_.request_stop(); }

void PassWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

} // namespace vellomar
