// The pass computes any algorithm over exactly the units the additive pass
// reads: whole units of the clipped range, excluded bytes as the fill byte,
// each unit fed most significant byte first; the parallel pass combines its
// slices into the same value.

#include "algorithms/ChecksumEngine.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/ParallelPass.h"
#include "pass/PassInternal.h"

#include "MemorySource.h"
#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellomar {
namespace {

using testing::MemorySource;
using testing::RandomBytes;

// The bytes the pass feeds, worked out plainly: the range clipped to the
// data and to whole units, excluded bytes replaced, each unit's bytes most
// significant first.
std::vector<std::byte> Fed(const std::vector<std::byte>& data, ChecksumRange range, const PassSettings& settings) {
    const std::size_t unit = UnitBytes(settings.Read);
    const std::uint64_t start = std::min<std::uint64_t>(range.Start, data.size());
    const std::uint64_t length = std::min<std::uint64_t>(range.Length, data.size() - start) / unit * unit;
    std::vector<std::byte> fed(data.begin() + start, data.begin() + start + length);
    for (std::uint64_t i = 0; i < fed.size(); ++i)
        for (const ChecksumRange& e : settings.Excluded)
            if (start + i >= e.Start && start + i - e.Start < e.Length) fed[i] = settings.Fill;
    if (settings.Order == ByteOrder::Little)
        for (std::size_t at = 0; at < fed.size(); at += unit) std::reverse(fed.begin() + at, fed.begin() + at + unit);
    return fed;
}

TEST(AlgorithmPass, FeedsTheUnitsMostSignificantByteFirstAndCombinesSlices) {
    const std::vector<std::byte> data = RandomBytes((1 << 18) + 77, 5);
    const std::uint64_t slice = 4096 + 8;
    const char* names[] = {"CRC-32/ISO-HDLC", "CRC-32/MPEG-2", "CRC-16/MODBUS", "CRC-8/SMBUS", "CRC-64/XZ",
                           "CRC-5/USB",       "fletcher-16",   "fletcher-32",   "adler-32",      "internet-16"};
    const ChecksumRange ranges[] = {{0, UINT64_MAX}, {3, 3 * slice + 5}, {slice - 1, 2}};
    const std::vector<ChecksumRange> exclusions[] = {{}, {{slice - 2, 5}, {100, 3}}};
    const std::pair<UnitWidth, ByteOrder> units[] = {{UnitWidth::One, ByteOrder::Little},
                                                     {UnitWidth::Two, ByteOrder::Big},
                                                     {UnitWidth::Four, ByteOrder::Little},
                                                     {UnitWidth::Eight, ByteOrder::Little}};
    for (const char* name : names) {
        const Algorithm algorithm = *FindAlgorithm(name);
        const ChecksumEngine engine(algorithm);
        for (const ChecksumRange& range : ranges)
            for (const auto& [width, order] : units)
                for (const auto& excluded : exclusions) {
                    const PassSettings settings{width, order, excluded, std::byte{0xA5}, algorithm};
                    SCOPED_TRACE(std::string(name) + " width " + std::to_string(UnitBytes(width)) + ' ' +
                                 ByteOrderName(order) + " from " + std::to_string(range.Start));
                    const std::uint64_t want = engine.Compute(Fed(data, range, settings));
                    MemorySource single(data);
                    const ChecksumReport report = RunChecksumPass(single, range, settings);
                    ASSERT_TRUE(report.Value);
                    EXPECT_EQ(*report.Value, want);
                    EXPECT_EQ(report.ValueDigits, ValueDigits(algorithm));
                    EXPECT_EQ(report.Sum, 0u);
                    MemorySource sliced(data);
                    EXPECT_EQ(detail::RunSlicedChecksumPass(sliced, range, settings, 3, slice, {}), report);
                }
    }
}

// A range that holds no whole unit still has a value: the algorithm's value
// of no bytes (a CRC's init and final XOR).
TEST(AlgorithmPass, AnEmptyRangeGivesTheValueOfNoBytes) {
    const std::vector<std::byte> data = RandomBytes(10, 1);
    for (const char* name : {"CRC-32/ISO-HDLC", "CRC-16/IBM-3740", "adler-32"}) {
        const Algorithm algorithm = *FindAlgorithm(name);
        MemorySource source(data);
        const ChecksumReport report = RunChecksumPass(source, {20, 5}, PassSettings{UnitWidth::One, ByteOrder::Little, {}, std::byte{0}, algorithm});
        EXPECT_EQ(report.Value, ChecksumEngine(algorithm).Compute({})) << name;
        EXPECT_FALSE(report.First);
    }
}

} // namespace
} // namespace vellomar
