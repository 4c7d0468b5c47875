#include "IdentifyWorker.h"

#include "Identification.h"

#include "vellomar/SourceFile.h"

#include <utility>

namespace vellomar {

IdentifySearchOutcome RunIdentifySearch(const IdentifyJob& job, std::stop_token stop) {
    IdentifySearchOutcome result;
    try {
        const std::vector<IdentifyInput> inputs{
            LoadIdentifyInput(OpenSourceFile(job.Path), job.Asked.Input, "the search reads the file whole")};
        IdentifyOutcome outcome = Identify(inputs, job.Request, 0, stop);
        // As the command line lists them: ranges that chance alone would
        // explain in one file are no matches.
        TakeChanceRanges(outcome, inputs.size());
        SortSimplestFirst(outcome.Matches, job.Request, job.Asked);
        DropEquivalentMatches(outcome.Matches, inputs);
        result.Outcome = std::move(outcome);
    } catch (...) {
        result.Failure = std::current_exception();
    }
    return result;
}

void IdentifyWorker::Start(IdentifyJob job, Finished finished) {
    Join();
    thread_ = std::jthread([job = std::move(job), finished = std::move(finished)](std::stop_token stop) {
        IdentifySearchOutcome outcome = RunIdentifySearch(job, stop);
        if (finished) finished(std::move(outcome));
    });
}

void IdentifyWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

} // namespace vellomar
