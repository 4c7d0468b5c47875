#pragma once

// The window's checksum identification on a thread of its own, in plain C++:
// the files are read into memory there, by their paths, so the thread
// shares nothing with the window but what it is handed when it starts.

#include "IdentifySearch.h"
#include "Recipe.h"

#include "vellomar/Identify.h"
#include "vellomar/SourceFile.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellomar {

// Opens a file to search by its path, on the worker's thread.
using IdentifyOpener = std::function<std::unique_ptr<SourceFile>(const std::string& path)>;

// What to search: one or more files of one layout by their paths, each
// opened with `Open` and read as `Asked.Input` says, and the field holding
// the stored value. The matches are ranked by the recipes they give on
// `Asked`.
struct IdentifyJob {
    std::vector<std::string> Paths;
    Recipe Asked;
    IdentifyRequest Request;
    IdentifyOpener Open = OpenSourceFile;
};

// How a search ended: what it found, or the failure it threw (a file that
// cannot be read, a field outside a file's data).
struct IdentifySearchOutcome {
    std::optional<IdentifyFindings> Findings;
    std::exception_ptr Failure;
};

// Loads each file (LoadIdentifyInput) and runs FindChecksums over them, the
// very search the command line runs: the matches simplest first, each
// computation once, and apart from them what chance alone would explain. A
// stop requested through `stop` ends it, while the files are read or within
// the search, with PassCancelled as its failure. Never throws.
IdentifySearchOutcome RunIdentifySearch(const IdentifyJob& job, std::stop_token stop = {});

// Runs RunIdentifySearch on a thread of its own, one search at a time.
// Destroying the worker stops the search under way and waits for its
// thread, which ends within a pass or so over the data (or one polynomial
// search), not at the end of the search.
class IdentifyWorker {
public:
    // Called on the worker's thread with the outcome, as its last act.
    using Finished = std::function<void(IdentifySearchOutcome outcome)>;

    IdentifyWorker() = default;
    IdentifyWorker(const IdentifyWorker&) = delete;
    IdentifyWorker& operator=(const IdentifyWorker&) = delete;

    // Starts a search; waits first for the thread of an earlier one.
    void Start(IdentifyJob job, Finished finished);

    // Waits until the thread of the last search has ended.
    void Join();

    // Asks the search under way to stop; its outcome then fails with
    // PassCancelled (unless it had already ended).
    void Stop() { thread_.request_stop(); }

private:
    std::jthread thread_; // last: joined before the rest goes
};

} // namespace vellomar
