#include "vellomar/ParallelPass.h"
#include "vellomar/ThreadBudget.h"
#include "vellomar/UsableCores.h"
#include "pass/PassInternal.h"
#include "pass/SlicedPass.h"

#include "vellomar/FileErrors.h"
#include "CountedSource.h"
#include "GatedSource.h"
#include "MemorySource.h"
#include "Reading.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace vellomar {
namespace {

using testing::CountedSource;
using testing::GatedSource;
using testing::MemorySource;
using testing::ReadersAtOnce;
using testing::Reading;

std::vector<std::byte> RandomContents(std::size_t size) {
    std::vector<std::byte> b(size);
    std::mt19937_64 random(99);
    for (std::size_t i = 0; i < b.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(b.data() + i, &word, std::min<std::size_t>(8, b.size() - i));
    }
    return b;
}

// A megabyte and a bit, cut into small slices below.
const std::vector<std::byte>& Small() {
    static const std::vector<std::byte> bytes = RandomContents((1 << 20) + 1234);
    return bytes;
}

// Two and a half slices of the real size: enough for three workers, with a
// last slice that ends mid-way.
const std::vector<std::byte>& Contents() {
    static const std::vector<std::byte> bytes = RandomContents(5 * kPassSliceBytes / 2 + 1234);
    return bytes;
}

ChecksumReport Single(const std::vector<std::byte>& bytes, const ChecksumRange& range, const PassSettings& settings) {
    MemorySource source(bytes);
    return RunChecksumPass(source, range, settings);
}

ChecksumReport Single(const ChecksumRange& range, const PassSettings& settings) {
    return Single(Contents(), range, settings);
}

// Whatever the workers, the slices, the settings, the range and the reads
// the source delivers, the report is the single pass's.
TEST(ParallelPass, EqualsTheSinglePassForEverySetting) {
    const std::uint64_t size = Small().size(), slice = 4096 + 8;
    const ChecksumRange ranges[] = {{0, UINT64_MAX}, {3, size - 10}, {slice - 5, slice + 9}, {7, 100 * slice}};
    const std::vector<ChecksumRange> exclusions[] = {{}, {{slice - 2, 5}, {2 * slice + 1, 100}, {0, 1}, {size - 3, 9}}};
    const std::pair<UnitWidth, ByteOrder> units[] = {{UnitWidth::One, ByteOrder::Little},
                                                     {UnitWidth::Two, ByteOrder::Big},
                                                     {UnitWidth::Four, ByteOrder::Little},
                                                     {UnitWidth::Eight, ByteOrder::Big}};
    for (const auto& range : ranges)
        for (const auto& [width, order] : units)
            for (const auto& excluded : exclusions) {
                const PassSettings settings{width, order, excluded, std::byte{0x3C}, {}};
                const ChecksumReport want = Single(Small(), range, settings);
                for (std::uint64_t sliceBytes : {slice, kPassBlockBytes + 8})
                    for (unsigned workers : {2u, 3u}) {
                        MemorySource source(Small());
                        source.CapReadsAt(100003); // short reads
                        EXPECT_EQ(detail::RunSlicedChecksumPass(source, range, settings, workers, sliceBytes, {}), want)
                            << range.Start << '+' << range.Length << " w" << UnitBytes(width) << ' '
                            << ByteOrderName(order) << " exclusions " << excluded.size() << " slices " << sliceBytes
                            << " workers " << workers;
                    }
            }
    // And with the real slices, through the public entry.
    const PassSettings settings{UnitWidth::Two, ByteOrder::Big, {{kPassSliceBytes - 1, 3}}, std::byte{0xFF}, {}};
    MemorySource source(Contents());
    EXPECT_EQ(RunParallelChecksumPass(source, {1, UINT64_MAX}, settings, 3), Single({1, UINT64_MAX}, settings));
}

// A failing read is reported where a front-to-back reader meets the first
// one, whichever worker met which failure first.
TEST(ParallelPass, AReadErrorIsReportedAtTheLowestFailingOffset) {
    const std::uint64_t slice = kPassSliceBytes;
    for (std::uint64_t failAt : {std::uint64_t{100}, slice - 1, slice, 2 * slice + 3 * kPassBlockBytes + 7}) {
        std::string want;
        try {
            MemorySource source(Contents(), "card.img");
            source.FailReadsReaching(failAt);
            RunChecksumPass(source, {0, UINT64_MAX}, Reading(UnitWidth::Two));
        } catch (const FileReadError& e) {
            want = e.what();
        }
        ASSERT_FALSE(want.empty());
        for (unsigned workers : {2u, 3u}) {
            MemorySource source(Contents(), "card.img");
            source.FailReadsReaching(failAt);
            try {
                RunParallelChecksumPass(source, {0, UINT64_MAX}, Reading(UnitWidth::Two), workers);
                ADD_FAILURE() << "no error, failing at " << failAt;
            } catch (const FileReadError& e) {
                EXPECT_EQ(e.what(), want) << workers << " workers";
            }
        }
    }
}

TEST(ParallelPass, AFileThatShrinksMidPassIsAnErrorNeverASum) {
    const std::uint64_t newSize = kPassSliceBytes + 77;
    MemorySource source(Contents(), "shrinking.img");
    std::size_t reads = 0;
    source.BeforeEachRead([&](MemorySource& self) {
        if (++reads == 5) self.Bytes().resize(newSize);
    });
    try {
        RunParallelChecksumPass(source, {0, UINT64_MAX}, Reading(UnitWidth::One), 2);
        FAIL() << "a sum";
    } catch (const FileReadError& e) {
        EXPECT_GE(e.Offset(), newSize);
        EXPECT_NE(std::string(e.what()).find("it may have shrunk during the calculation"), std::string::npos);
    }
}

// Progress runs on the calling thread only, grows, and ends at the total;
// returning false stops every worker.
TEST(ParallelPass, ProgressOnTheCallingThreadAndCancel) {
    const std::uint64_t total = Contents().size() / 4 * 4;
    const auto caller = std::this_thread::get_id();
    std::vector<std::uint64_t> seen;
    MemorySource source(Contents());
    const ChecksumReport report =
        RunParallelChecksumPass(source, {0, UINT64_MAX}, Reading(UnitWidth::Four), 3, [&](auto done, auto all) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(all, total);
            EXPECT_TRUE(seen.empty() || done > seen.back());
            seen.push_back(done);
            return true;
        });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), total);
    EXPECT_EQ(report, Single({0, UINT64_MAX}, Reading(UnitWidth::Four)));

    // Progress comes once a slice at most, and may come only once, at the
    // end; saying no to it cancels the pass even then.
    MemorySource cancelled(Contents());
    int calls = 0;
    EXPECT_THROW(RunParallelChecksumPass(cancelled, {0, UINT64_MAX}, Reading(UnitWidth::One), 2,
                                         [&](auto, auto) { return ++calls > 1; }),
                 PassCancelled);
    EXPECT_EQ(calls, 1);
}

// A progress callback that throws stops the workers after the block each is
// reading, and what it threw reaches the caller. Both workers wait at the
// gate when it throws and are let go only once it has: from then on, a
// worker still told to go on would read the rest of the range.
TEST(ParallelPass, AThrowingProgressCallbackStopsTheWorkersAfterTheirBlock) {
    struct Thrown {};
    const std::uint64_t blocks = 64;
    const std::size_t freeReads = 2;
    const unsigned workers = 2;
    GatedSource source(blocks * kPassBlockBytes, freeReads);
    source.AllowReadsAtAnyOffset();
    source.HoldEveryLaterRead();
    const PassSettings settings = Reading(UnitWidth::One);
    {
        // One block a slice, so that the first free read ends a slice and
        // wakes the watching thread.
        detail::SlicedPass pass(source, {0, UINT64_MAX}, settings, source.Size(), kPassBlockBytes, workers, nullptr);
        ChecksumReport report;
        EXPECT_THROW(pass.Run(
                         [&](std::uint64_t, std::uint64_t) -> bool {
                             source.WaitUntilHeld(workers);
                             throw Thrown();
                         },
                         report),
                     Thrown);
        source.Release();
    } // waits for the workers
    EXPECT_EQ(source.Reads(), freeReads + workers);

    // The same through the public entry: the callback's exception, not a
    // report or a cancellation.
    MemorySource whole(Contents());
    EXPECT_THROW(RunParallelChecksumPass(whole, {0, UINT64_MAX}, settings, 3,
                                         [](std::uint64_t, std::uint64_t) -> bool { throw Thrown(); }),
                 Thrown);
}

// A pass that shares a budget reads with its caller's thread and the ones it
// borrows, never more, and gives back every one it borrowed however it ends;
// what it borrows changes nothing in its report.
TEST(ParallelPass, SharingABudgetReadsWithNoMoreThreadsThanItHolds) {
    const std::uint64_t size = 4 * kPassSliceBytes;
    const PassSettings settings = Reading(UnitWidth::Four);
    struct Case {
        unsigned threads, held;
    };
    for (const Case c : {Case{1, 1}, Case{4, 4}, Case{3, 1}, Case{8, 6}}) {
        ReadersAtOnce readers, alone;
        CountedSource source(size, std::byte{0x11}, readers);
        ThreadBudget budget(c.threads, c.held);
        const ChecksumReport report = RunParallelChecksumPass(source, {0, UINT64_MAX}, settings, budget);
        CountedSource same(size, std::byte{0x11}, alone);
        EXPECT_EQ(report, RunChecksumPass(same, {0, UINT64_MAX}, settings)) << c.threads << " threads, " << c.held << " held";
        EXPECT_LE(readers.Most(), 1 + c.threads - c.held) << c.threads << " threads, " << c.held << " held";
        EXPECT_EQ(budget.Free(), c.threads - c.held);
    }

    // However the pass ends: with its report (while threads come free
    // mid-pass, for it to borrow), a failed read, a cancellation, or a
    // callback that throws.
    const ChecksumReport want = Single({0, UINT64_MAX}, settings);
    for (int ending = 0; ending < 4; ++ending) {
        MemorySource source(Contents());
        ThreadBudget budget(4, 4);
        int reads = 0;
        source.BeforeEachRead([&](MemorySource&) {
            if (++reads == 2) budget.Give(2);
        });
        if (ending == 1) source.FailReadsReaching(kPassSliceBytes + 5);
        const PassProgress progress = [&](std::uint64_t, std::uint64_t) {
            if (ending == 3) throw std::runtime_error("from the callback");
            return ending != 2;
        };
        try {
            EXPECT_EQ(RunParallelChecksumPass(source, {0, UINT64_MAX}, settings, budget, progress), want);
            EXPECT_EQ(ending, 0);
        } catch (const FileReadError&) {
            EXPECT_EQ(ending, 1);
        } catch (const PassCancelled&) {
            EXPECT_EQ(ending, 2);
        } catch (const std::runtime_error&) {
            EXPECT_EQ(ending, 3);
        }
        EXPECT_EQ(budget.Free(), 2u) << "ending " << ending;
    }
}

TEST(ParallelPass, OneWorkerWhereMoreWouldNotPay) {
    MemorySource big(Contents());
    EXPECT_EQ(DefaultPassWorkers(big, 0, kParallelPassMinBytes), std::min(UsableCores(), kMaxPassWorkers));
    EXPECT_EQ(DefaultPassWorkers(big, 0, kParallelPassMinBytes - 1), 1u);
    MemorySource stream(Contents());
    stream.ActAsStream();
    EXPECT_EQ(DefaultPassWorkers(stream, 0, kParallelPassMinBytes), 1u);
    EXPECT_GE(UsableCores(), 1u);

    // A stream is read in order even when workers are asked for.
    MemorySource piped(Contents());
    piped.ActAsStream();
    EXPECT_EQ(RunParallelChecksumPass(piped, {0, UINT64_MAX}, Reading(UnitWidth::One), 4),
              Single({0, UINT64_MAX}, Reading(UnitWidth::One)));
}

} // namespace
} // namespace vellomar
