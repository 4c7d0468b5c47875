#include "vellomar/ParallelPass.h"
#include "vellomar/UsableCores.h"
#include "pass/PassInternal.h"

#include "vellomar/FileErrors.h"
#include "MemorySource.h"
#include "Reading.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace vellomar {
namespace {

using testing::MemorySource;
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
                const PassSettings settings{width, order, excluded, std::byte{0x3C}};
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
    const PassSettings settings{UnitWidth::Two, ByteOrder::Big, {{kPassSliceBytes - 1, 3}}, std::byte{0xFF}};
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
