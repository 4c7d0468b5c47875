// The window's worker without the window: a pass started on its thread,
// finished, or stopped while a worker of the parallel pass waits at a gate.
// Plain C++, so ThreadSanitizer runs it too.

#include "PassWorker.h"

#include "GatedSource.h"
#include "vellomar/ParallelPass.h"
#include "Reading.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <future>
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

} // namespace
} // namespace vellomar
