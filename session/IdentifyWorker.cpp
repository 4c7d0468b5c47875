/*
 * Loads a job's files one after another, searches them together, and carries either the findings
 * or the exception that ended the work to a callback on the worker's thread.
 */
#include "IdentifyWorker.h"

#include "Identification.h"

#include "vellomar/ChecksumPass.h"
#include "vellomar/SourceFile.h"

#include <utility>

namespace vellomar {

IdentifySearchOutcome RunIdentifySearch(const IdentifyJob& job, std::stop_token stop) {
    IdentifySearchOutcome result;
    try {
        std::vector<IdentifyInput> inputs;
        for (const std::string& path : job.Paths) {
            if (stop.stop_requested()) throw PassCancelled();
            inputs.push_back(LoadIdentifyInput(job.Open(path), job.Asked.Input, "the search reads each file whole"));
        }
        result.Findings = FindChecksums(inputs, job.Request, job.Asked, 0, stop);
    } catch (...) {
        result.Failure = std::current_exception();
    }
    return result;
}

void IdentifyWorker::Start(IdentifyJob job, Finished finished) {
    // Assigning over a running jthread would ask it to stop; joining first lets the earlier search
    // finish and keeps two from running at once.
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
