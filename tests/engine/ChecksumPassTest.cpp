/*
 * Drives one checksum pass over in-memory sources and checks its range line, its sums, its
 * progress calls and its errors. Small inputs are held to hand-worked lines through RunPass;
 * inputs of several blocks are held to ReferencePass, with short reads forced on the source. The
 * last tests make the source fail or shrink partway, or the callback refuse to go on, and each
 * must end in an exception instead of a report. The offsets in the expected error texts hold only
 * for a block of 0x40000 bytes, so changing kPassBlockBytes means changing those texts.
 */
#include "ChecksumPass.h"

#include "FileErrors.h"
#include "MemorySource.h"
#include "ReferencePass.h"

#include <gtest/gtest.h>

#include <random>

namespace vellomar {
namespace {

using testing::Bytes;
using testing::MemorySource;
using testing::ReferencePass;

// Equality lets one EXPECT_EQ check all four strings, and the stream operator lets a failure print
// them; the range is quoted so that a line ending in "=" shows where it stops.
struct Lines {
    std::string range, sum8, sum16, sum32;
    friend bool operator==(const Lines&, const Lines&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Lines& l) {
        return os << '"' << l.range << "\" " << l.sum8 << ' ' << l.sum16 << ' ' << l.sum32;
    }
};

// The width sets only how the bytes are grouped into units; the three sums are the same total
// shown at 8, 16 and 32 bits. AA+BB+CC is 0x231, so they read 31, 0231 and 00000231.
Lines RunPass(std::vector<std::byte> bytes, ChecksumRange range, UnitWidth width) {
    MemorySource source(std::move(bytes));
    const ChecksumReport r = RunChecksumPass(source, range, width);
    return {r.RangeLine, SumLine(r, UnitWidth::One), SumLine(r, UnitWidth::Two), SumLine(r, UnitWidth::Four)};
}

// Units are little-endian, and bytes that fill no whole unit are left out: 1 2 3 4 5 by twos is
// 0201 + 0403 = 0604, and the 5 is dropped. The first unit is padded to its full width, the last
// only to two digits, hence 04030201 against 4030201 for the very same unit.
TEST(ChecksumPass, ReportsFirstAndLastUnitAndSumsForEveryWidth) {
    const auto five = Bytes({1, 2, 3, 4, 5});
    auto at10 = std::vector<std::byte>(0x10);
    for (int b : {0xAA, 0xBB, 0xCC}) at10.push_back(static_cast<std::byte>(b));
    const struct {
        std::vector<std::byte> bytes;
        ChecksumRange range;
        UnitWidth width;
        Lines expected;
    } cases[] = {
        {five, {0, 5}, UnitWidth::One, {"Start from [00000000]=01 to [00000004]=05", "0F", "000F", "0000000F"}},
        {five, {0, 5}, UnitWidth::Two, {"Start from [00000000]=0201 to [00000002]=403", "04", "0604", "00000604"}},
        {five, {0, 5}, UnitWidth::Four,
         {"Start from [00000000]=04030201 to [00000000]=4030201", "01", "0201", "04030201"}},
        {five, {0, 0}, UnitWidth::One, {"Start from [00000000]=", "00", "0000", "00000000"}},
        {five, {0, 3}, UnitWidth::Four, {"Start from [00000000]=", "00", "0000", "00000000"}},
        {five, {1, 1}, UnitWidth::Two, {"Start from [00000001]=", "00", "0000", "00000000"}},
        {at10, {0x10, 3}, UnitWidth::One, {"Start from [00000010]=AA to [00000012]=CC", "31", "0231", "00000231"}},
        {Bytes({0xFF, 0xFF}), {0, 2}, UnitWidth::One, {"Start from [00000000]=FF to [00000001]=FF", "FE", "01FE", "000001FE"}},
        {Bytes({0x00, 0x0A, 0, 0}), {0, 4}, UnitWidth::Four,
         {"Start from [00000000]=00000A00 to [00000000]=A00", "00", "0A00", "00000A00"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunPass(c.bytes, c.range, c.width), c.expected) << c.range.Start << '+' << c.range.Length;
}

// Nothing past the end of the file is read or summed: the range is cut at
// the end, so "To" ending one past the end equals "By Length" over the file.
TEST(ChecksumPass, ClipsTheRangeToTheBytesThatExist) {
    const auto five = Bytes({1, 2, 3, 4, 5});
    const Lines whole{"Start from [00000000]=01 to [00000004]=05", "0F", "000F", "0000000F"};
    const Lines empty5{"Start from [00000005]=", "00", "0000", "00000000"};
    // Start 1 with length 5 would end at 6; cut to the four bytes left it gives 0302 + 0504 =
    // 0806. Length 0x100000000 and start FFFFFFFF plus 2 both need more than 32 bits, so an end
    // computed in 32 bits would wrap to 0 or 1.
    const struct {
        ChecksumRange range;
        UnitWidth width;
        Lines expected;
    } cases[] = {
        {{0, 6}, UnitWidth::One, whole},
        {{0, 0x100000000}, UnitWidth::One, whole},
        {{2, 5}, UnitWidth::One, {"Start from [00000002]=03 to [00000004]=05", "0C", "000C", "0000000C"}},
        {{1, 5}, UnitWidth::Two, {"Start from [00000001]=0302 to [00000003]=504", "06", "0806", "00000806"}},
        {{5, 1}, UnitWidth::One, empty5},
        {{5, 0xFFFFFFFF}, UnitWidth::Four, empty5},
        {{0xFFFFFFFF, 2}, UnitWidth::One, {"Start from [FFFFFFFF]=", "00", "0000", "00000000"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunPass(five, c.range, c.width), c.expected) << c.range.Start << '+' << c.range.Length;
}

// Ranges that start and end anywhere relative to the pass's blocks, read
// through sources that deliver short reads, match the unit-by-unit reading.
TEST(ChecksumPass, MatchesTheUnitByUnitReadingAcrossBlockBoundaries) {
    std::mt19937_64 random(2026);
    // The odd size leaves a partial unit at the end for widths 2 and 4 when the range starts at 0.
    std::vector<std::byte> bytes(3 * kPassBlockBytes + 123);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    const std::uint64_t size = bytes.size();
    const std::uint64_t block = kPassBlockBytes;
    const ChecksumRange ranges[] = {
        {0, size},          {1, size},           {3, block},         {block - 1, 2},     {block - 2, block + 5},
        {block + 1, 2 * block - 3}, {size - 7, 100}, {7, size - 14},   {2 * block - 3, 7}, {0, block * 2 + 1},
    };
    // The first cap leaves reads whole; 4093 is odd, so short reads end inside units, and 1 splits
    // every wider unit.
    for (std::uint64_t cap : {UINT64_MAX, std::uint64_t{4093}, std::uint64_t{1}}) {
        for (const auto& range : ranges) {
            for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four}) {
                // The limit of one and a half blocks still lets ranges of block and block + 5
                // bytes through, so a block boundary is crossed even at one byte per read.
                if (cap == 1 && range.Length > 3 * block / 2) continue; // byte-at-a-time reads are slow
                MemorySource source(bytes);
                source.CapReadsAt(cap);
                const ChecksumReport got = RunChecksumPass(source, range, width);
                const ChecksumReport want = ReferencePass(bytes, range, width);
                EXPECT_EQ(got.RangeLine, want.RangeLine);
                EXPECT_EQ(got.Sum32, want.Sum32) << range.Start << '+' << range.Length << " w" << UnitBytes(width);
                EXPECT_EQ(got.Sum16, want.Sum16);
                EXPECT_EQ(got.Sum8, want.Sum8);
            }
        }
    }
}

TEST(ChecksumPass, AFailedReadIsAnErrorNamingFileAndOffset) {
    MemorySource source(std::vector<std::byte>(3 * kPassBlockBytes), "/data/image.bin");
    // The first block runs from 0x10 to 0x40010 and stays below the limit of 0x40020; the second
    // starts at 0x40010 and crosses it. The message gives where that read began, not the limit.
    source.FailReadsReaching(kPassBlockBytes + 0x20);
    try {
        RunChecksumPass(source, {0x10, 3 * kPassBlockBytes}, UnitWidth::One);
        FAIL() << "no error";
    } catch (const FileReadError& e) {
        EXPECT_STREQ(e.what(), "Cannot read file \"/data/image.bin\" at offset 00040010. Input/output error");
    }
}

TEST(ChecksumPass, AFileThatShrinksDuringThePassIsAnErrorNotASum) {
    MemorySource source(std::vector<std::byte>(4 * kPassBlockBytes), "shrinking.bin");
    source.BeforeEachRead([](MemorySource& self) {
        // Two blocks are read from the full file, then it is cut to 0x80064 bytes. The next read
        // still finds 100 bytes, so the error comes at 0x80064, where the data runs out, and not
        // at the block's start. Later calls resize to the same length and change nothing.
        if (self.Position() >= 2 * kPassBlockBytes) self.Bytes().resize(2 * kPassBlockBytes + 100);
    });
    try {
        RunChecksumPass(source, {0, 4 * kPassBlockBytes}, UnitWidth::Two);
        FAIL() << "no error";
    } catch (const FileReadError& e) {
        EXPECT_STREQ(e.what(), "Cannot read file \"shrinking.bin\" at offset 00080064. The file ended before the "
                               "range did; it may have shrunk during the calculation");
    }
}

TEST(ChecksumPass, ReportsProgressPerBlockAndStopsWhenCancelled) {
    // Ten bytes over two blocks make a short third block, so the last progress value must be the
    // total and not a multiple of the block size.
    const std::uint64_t total = 2 * kPassBlockBytes + 10;
    MemorySource source(std::vector<std::byte>(total, std::byte{1}));
    std::vector<std::uint64_t> seen;
    const ChecksumReport report = RunChecksumPass(source, {0, total}, UnitWidth::One, [&](auto done, auto all) {
        EXPECT_EQ(all, total);
        seen.push_back(done);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{kPassBlockBytes, 2 * kPassBlockBytes, total}));
    // Each byte is 1, so the sum equals the number of bytes and a block skipped or added twice
    // would show.
    EXPECT_EQ(report.Sum32, total);

    int calls = 0;
    // The source was already read to its end above, so the pass must go back to the range's start.
    // The callback returns true, then false; a count of 2 shows that the third block is never
    // reported.
    EXPECT_THROW(RunChecksumPass(source, {0, total}, UnitWidth::One, [&](auto, auto) { return ++calls < 2; }),
                 PassCancelled);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace vellomar
