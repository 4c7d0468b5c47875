#pragma once

// The window's checksum identification on a thread of its own, in plain C++:
// the file is read into memory there, by its path, so the thread shares
// nothing with the window but what it is handed when it starts.

#include "Recipe.h"

#include "vellomar/Identify.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellomar {

// What to search: a file by its path, read as `Asked.Input` says, and the
// field holding the stored value. The matches are ranked by the recipes
// they give on `Asked`.
struct IdentifyJob {
    std::string Path;
    Recipe Asked;
    IdentifyRequest Request;
};

// How a search ended: its outcome, with the matches simplest first, or the
// failure it threw (a file that cannot be read, a field outside the data).
struct IdentifySearchOutcome {
    std::optional<IdentifyOutcome> Outcome;
    std::exception_ptr Failure;
};

// Loads the file (LoadIdentifyInput) and runs Identify over it; ranges
// chance alone would explain are left out (TakeChanceRanges), and the
// matches come simplest first, in the order tried among equals
// (SortSimplestFirst), each computation once (DropEquivalentMatches), as
// the command line lists them. A stop requested through `stop` ends it with
// PassCancelled as its failure. Never throws.
IdentifySearchOutcome RunIdentifySearch(const IdentifyJob& job, std::stop_token stop = {});

// Runs RunIdentifySearch on a thread of its own, one search at a time.
// Destroying the worker stops the search under way and waits for its
// thread, which ends within a pass or so over the data, not at the end of
// the search.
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
