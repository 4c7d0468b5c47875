#pragma once

// The window's checksum identification on a thread of its own, in plain C++:
// the file is read into memory there, by its path, so the thread shares
// nothing with the window but what it is handed when it starts.

#include "vellomar/Identify.h"
#include "vellomar/ImageFormat.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellomar {

// What to search: a file by its path (an image when `Format` is given) and
// the field holding the stored value.
struct IdentifyJob {
    std::string Path;
    const ImageFormat* Format = nullptr;
    IdentifyRequest Request;
};

// How a search ended: its outcome, with the matches simplest first, or the
// failure it threw (a file that cannot be read, a field outside the data).
struct IdentifySearchOutcome {
    std::optional<IdentifyOutcome> Outcome;
    std::exception_ptr Failure;
};

// Reads the file whole: a binary as it is, an image from its lowest to its
// highest address, once with the gaps as 00 and once as FF. Throws the
// engine's file and image errors, and std::invalid_argument for more than
// 1 GiB.
IdentifyInput LoadIdentifyInput(const std::string& path, const ImageFormat* format);

// How many options differ from their defaults to give `match`: the
// algorithm, a read width above one byte, big-endian, the sum's add width
// and form, a range other than the whole data, an excluded field, the fill
// FF. The fewer, the simpler.
unsigned OptionCount(const IdentifyMatch& match);

// Loads the file and runs Identify over it; the matches come simplest
// first, in the order tried among equals. A stop requested through `stop`
// ends it with PassCancelled as its failure. Never throws.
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
