// The window's checksum identification without the window: a search run
// through the worker finds a planted sum, and a stop asked for before it
// runs ends it as cancelled instead.

#include "IdentifyWorker.h"

#include "vellomar/ChecksumPass.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>
#include <random>

namespace vellomar {
namespace {

// 64 random bytes whose last is the byte sum of the others.
IdentifyJob PlantedSumJob(const testing::TempDir& dir) {
    std::vector<std::byte> bytes(64);
    std::mt19937 random(3);
    for (auto& b : bytes) b = std::byte(random());
    bytes.back() = std::accumulate(bytes.begin(), bytes.end() - 1, std::byte{0},
                                   [](std::byte s, std::byte b) { return std::byte(int(s) + int(b)); });
    IdentifyJob job;
    job.Paths = {dir.Write("fw.bin", bytes)};
    job.Request.Address = 63;
    job.Request.Size = 1;
    return job;
}

bool FindsByteSum(const IdentifySearchOutcome& outcome) {
    if (!outcome.Findings) return false;
    for (const IdentifyMatch& match : outcome.Findings->Outcome.Matches)
        if (IsAdditive(match.Algo) && match.Kind == RangeKind::UpToField &&
            match.Read == UnitWidth::One && match.Form == SumForm::Sum)
            return true;
    return false;
}

bool Cancelled(const IdentifySearchOutcome& outcome) {
    if (!outcome.Failure) return false;
    try {
        std::rethrow_exception(outcome.Failure);
    } catch (const PassCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(IdentifyWorker, FindsThePlantedSumOnItsThread) {
    testing::TempDir dir;
    IdentifyWorker worker;
    std::promise<IdentifySearchOutcome> done;
    worker.Start(PlantedSumJob(dir), [&](IdentifySearchOutcome outcome) { done.set_value(std::move(outcome)); });
    const IdentifySearchOutcome outcome = done.get_future().get();
    worker.Join();
    EXPECT_FALSE(outcome.Failure);
    EXPECT_TRUE(FindsByteSum(outcome));
}

TEST(IdentifyWorker, AStopEndsTheSearchAsCancelled) {
    testing::TempDir dir;
    const IdentifyJob job = PlantedSumJob(dir);
    std::stop_source stop;
    stop.request_stop();
    const IdentifySearchOutcome outcome = RunIdentifySearch(job, stop.get_token());
    EXPECT_FALSE(outcome.Findings);
    EXPECT_TRUE(Cancelled(outcome));
}

} // namespace
} // namespace vellomar
