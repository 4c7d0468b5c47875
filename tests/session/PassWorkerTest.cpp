// The window's worker without the window: a pass started on its thread,
// finished, or stopped while a worker of the parallel pass waits at a gate.
// Plain C++, so ThreadSanitizer runs it too.

#include "PassWorker.h"

#include "GatedSource.h"
#include "MemorySource.h"
#include "vellomar/ParallelPass.h"
#include "Reading.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <random>

namespace vellomar {
namespace {

using testing::GatedSource;
using testing::Reading;

// Runs one pass on a worker and waits for the outcome it hands back.
PassOutcome RunOnWorker(PassWorker& worker, SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                        unsigned workers, const std::function<void()>& whileRunning = {}) {
    std::promise<PassOutcome> done;
    worker.Start(file, range, settings, workers, [&](PassOutcome outcome) { done.set_value(std::move(outcome)); });
    if (whileRunning) whileRunning();
    PassOutcome outcome = done.get_future().get();
    worker.Join();
    return outcome;
}

TEST(PassWorker, ARealFileOnSeveralWorkersGivesTheSinglePassReport) {
    testing::TempDir dir;
    std::vector<std::byte> bytes(3 * kPassSliceBytes + 5);
    std::mt19937 random(5);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    const std::string path = dir.Write("image.bin", bytes);
    const PassSettings settings{UnitWidth::Four, ByteOrder::Big, {{kPassSliceBytes - 2, 4}}, std::byte{0xFF}, {}};

    const auto file = OpenSourceFile(path);
    PassWorker worker;
    const PassOutcome outcome = RunOnWorker(worker, *file, {0, UINT64_MAX}, settings, 3);
    ASSERT_TRUE(outcome.Report);
    EXPECT_EQ(*outcome.Report, RunChecksumPass(*OpenSourceFile(path), {0, UINT64_MAX}, settings));
    EXPECT_EQ(worker.Counters().Done, worker.Counters().Total);
    EXPECT_EQ(worker.Counters().Total, bytes.size() / 4 * 4);
}

// A stop asked for while one worker's read waits at the gate ends the pass
// with no report; the next pass on the same worker runs to its end.
TEST(PassWorker, AStopWhileAReadWaitsEndsThePassWithNothing) {
    for (bool parallel : {false, true}) {
        GatedSource source(4 * kPassSliceBytes, 3);
        if (parallel) source.AllowReadsAtAnyOffset();
        PassWorker worker;
        const unsigned workers = parallel ? 3 : 1;
        const PassOutcome stopped = RunOnWorker(worker, source, {0, UINT64_MAX}, Reading(UnitWidth::One), workers, [&] {
            source.WaitUntilHeld();
            worker.RequestStop();
            source.Release();
        });
        EXPECT_TRUE(stopped.Stopped()) << "parallel " << parallel;

        const PassOutcome whole = RunOnWorker(worker, source, {0, UINT64_MAX}, Reading(UnitWidth::One), workers);
        ASSERT_TRUE(whole.Report) << "parallel " << parallel;
        EXPECT_EQ(whole.Report->Units, 4 * kPassSliceBytes);
    }
}

// The step after the pass runs on the worker's thread with the pass's
// report; what it throws comes back beside the report; a pass stopped
// before its end never reaches the step.
TEST(PassWorker, TheStepAfterThePassTakesItsReport) {
    testing::MemorySource bytes(std::vector<std::byte>(100, std::byte{3}));
    PassWorker worker;
    std::promise<PassOutcome> done;
    std::optional<ChecksumReport> seen;
    std::thread::id ranOn;
    worker.Start(
        bytes, {0, 100}, PassSettings{}, 1, [&](PassOutcome outcome) { done.set_value(std::move(outcome)); },
        [&](const ChecksumReport& report) {
            seen = report;
            ranOn = std::this_thread::get_id();
        });
    const PassOutcome outcome = done.get_future().get();
    worker.Join();
    ASSERT_TRUE(outcome.Report && !outcome.Failure);
    EXPECT_EQ(outcome.Report->Sum, 300u);
    EXPECT_EQ(seen, outcome.Report);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(worker.Counters().AfterPass);

    std::promise<PassOutcome> failedDone;
    worker.Start(
        bytes, {0, 100}, PassSettings{}, 1, [&](PassOutcome outcome) { failedDone.set_value(std::move(outcome)); },
        [](const ChecksumReport&) { throw std::runtime_error("no room"); });
    const PassOutcome failed = failedDone.get_future().get();
    worker.Join();
    ASSERT_TRUE(failed.Report && failed.Failure);
    EXPECT_THROW(std::rethrow_exception(failed.Failure), std::runtime_error);

    GatedSource gated(4 * kPassSliceBytes, 1);
    bool stepRan = false;
    std::promise<PassOutcome> stoppedDone;
    worker.Start(
        gated, {0, UINT64_MAX}, PassSettings{}, 1,
        [&](PassOutcome outcome) { stoppedDone.set_value(std::move(outcome)); },
        [&](const ChecksumReport&) { stepRan = true; });
    gated.WaitUntilHeld();
    EXPECT_FALSE(worker.Counters().AfterPass);
    worker.RequestStop();
    gated.Release();
    EXPECT_TRUE(stoppedDone.get_future().get().Stopped());
    worker.Join();
    EXPECT_FALSE(stepRan);
}

} // namespace
} // namespace vellomar
