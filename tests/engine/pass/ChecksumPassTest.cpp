/*
 * Runs RunChecksumPass over in-memory bytes and checks the report it returns: first and last unit,
 * sum, clipping, exclusions, errors and progress. Bytes go into a MemorySource, the pass reads a
 * range of it under a PassSettings, and the report is either printed through RangeLine and
 * ValueLine and compared with fixed text, or compared with the report ReferencePass gives for the
 * same bytes. Later tests make the source deliver short reads, act as a stream, fail or shrink.
 * The offsets in the expected error texts hold only while kPassBlockBytes is 0x40000, so a change
 * of block size means new texts there.
 */
#include "vellomar/ChecksumPass.h"
#include "pass/PassInternal.h"

#include "vellomar/FileErrors.h"
#include "MemorySource.h"
#include "Reading.h"
#include "ReferencePass.h"
#include "vellomar/ResultLines.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace vellomar {
namespace {

using testing::Bytes;
using testing::MemorySource;
using testing::Reading;
using testing::ReferencePass;

// What one pass prints: the range line and the same sum at three widths. The 8-byte form is left
// to the known answers below.
struct Lines {
    std::string range, sum8, sum16, sum32;
    friend bool operator==(const Lines&, const Lines&) = default;
    // Lets a failed EXPECT_EQ show the four strings instead of the object's raw bytes; the range
    // line is quoted because it contains spaces.
    friend std::ostream& operator<<(std::ostream& os, const Lines& l) {
        return os << '"' << l.range << "\" " << l.sum8 << ' ' << l.sum16 << ' ' << l.sum32;
    }
};

// Reads in units of the given width but prints the sum at 1, 2 and 4 bytes, since the width of the
// units and the width of the printed sum are independent. Bytes 1 to 5 read as 2-byte units give
// 0201 + 0403 = 0604, printed as 04, 0604 and 00000604.
Lines RunPass(std::vector<std::byte> bytes, ChecksumRange range, UnitWidth width) {
    MemorySource source(std::move(bytes));
    const ChecksumReport r = RunChecksumPass(source, range, Reading(width));
    return {RangeLine(r), ValueLine(r, UnitWidth::One), ValueLine(r, UnitWidth::Two), ValueLine(r, UnitWidth::Four)};
}

// Only whole units count: with five bytes and 4-byte units, the fifth byte is neither summed nor
// shown as the last unit. A range too short for one unit prints its start with nothing after the
// equals sign and a sum of zero. The first unit is padded with zeros to its width, the last is
// not, hence 0201 beside 403.
TEST(ChecksumPass, ReportsFirstAndLastUnitAndSumsForEveryWidth) {
    const auto five = Bytes({1, 2, 3, 4, 5});
    // Sixteen zero bytes, so that AA, BB and CC stand at offset 10 hexadecimal and a range
    // starting there must report offsets from the start of the data, not of the range. They add up
    // to 231, which the 1-byte sum cuts to 31.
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
    // A length of 0x100000000 would become zero in 32 bits, and 0xFFFFFFFF + 2 would wrap to 1, so
    // these rows need 64-bit offsets. Clipping comes before the cut to whole units: {1, 5} keeps
    // four bytes, two units, 0302 + 0504 = 0806. A start past the end is printed as given, not
    // moved back to the end.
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

// Expected lines computed outside this code base, with Python's struct
// module, over the 37 bytes (i * 9D + 3B) mod 100 hexadecimal. Excluded
// ranges are {start, length}.
TEST(ChecksumPass, KnownAnswersForByteOrderFormsAndExclusions) {
    std::vector<std::byte> bytes(37);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>((i * 0x9D + 0x3B) & 0xFF);
    // {start, length} of each excluded range, at most three.
    struct KnownAnswer {
        // Names the row in a failure message; it has no part in the calculation.
        const char* edge;
        ChecksumRange range;
        UnitWidth read;
        ByteOrder order;
        // A fixed array rather than a vector, because the table is constexpr and a vector's heap
        // storage cannot outlive constant evaluation.
        std::array<ChecksumRange, 3> excluded;
        // How many entries of the array are real; the rest are filler and must not reach the
        // settings.
        std::size_t excludedCount;
        std::uint8_t fill;
        // The width the sum is printed at, which may differ from the width read: the overlapping
        // exclusions are read byte by byte and printed as two bytes.
        UnitWidth add;
        SumForm form;
        const char* rangeLine;
        const char* sumLine;
    };
    // Both complements are taken within the printed width. The byte sum here ends in F9, so the
    // ones' complement is 06 and the two's complement 07; for a sum of zero the two's complement
    // wraps round to 00 while the ones' complement is all ones. Excluded bytes still occupy their
    // place in a unit: leaving out bytes 2 to 4 with fill A5 makes the first big-endian unit
    // 3BD8A5A5.
    static constexpr KnownAnswer cases[] = {
        {"big-endian 2-byte units", {0, 37}, UnitWidth::Two, ByteOrder::Big, {}, 0, 0x00, UnitWidth::Two, SumForm::Sum,
         "Start from [00000000]=3BD8 to [00000022]=15B2", "D8DA"},
        {"big-endian 4-byte units", {1, 36}, UnitWidth::Four, ByteOrder::Big, {}, 0, 0x00, UnitWidth::Four, SumForm::Sum,
         "Start from [00000001]=D87512AF to [00000021]=7815B24F", "EC71F677"},
        {"big-endian 8-byte units, trailing 5 bytes not read", {0, 37}, UnitWidth::Eight, ByteOrder::Big, {}, 0, 0x00, UnitWidth::Eight, SumForm::Sum,
         "Start from [00000000]=3BD87512AF4CE986 to [00000018]=F3902DCA6704A13E", "5ED146BA2CA31588"},
        {"little-endian 8-byte units, trailing partial unit", {3, 34}, UnitWidth::Eight, ByteOrder::Little, {}, 0, 0x00, UnitWidth::Eight, SumForm::Sum,
         "Start from [00000003]=5DC02386E94CAF12 to [0000001B]=1578DB3EA10467CA", "E671FD8B14A22EB8"},
        {"two's complement, 1 byte", {0, 37}, UnitWidth::One, ByteOrder::Little, {}, 0, 0x00, UnitWidth::One, SumForm::TwosComplement,
         "Start from [00000000]=3B to [00000024]=4F", "07"},
        {"two's complement, 2 bytes", {0, 37}, UnitWidth::Two, ByteOrder::Little, {}, 0, 0x00, UnitWidth::Two, SumForm::TwosComplement,
         "Start from [00000000]=D83B to [00000022]=B215", "1D30"},
        {"two's complement, 4 bytes", {0, 37}, UnitWidth::Four, ByteOrder::Big, {}, 0, 0x00, UnitWidth::Four, SumForm::TwosComplement,
         "Start from [00000000]=3BD87512 to [00000020]=DB7815B2", "99138E0E"},
        {"two's complement, 8 bytes", {0, 37}, UnitWidth::Eight, ByteOrder::Little, {}, 0, 0x00, UnitWidth::Eight, SumForm::TwosComplement,
         "Start from [00000000]=86E94CAF1275D83B to [00000018]=3EA10467CA2D90F3", "74EB5DD146B92EA4"},
        {"ones' complement, 1 byte", {0, 37}, UnitWidth::One, ByteOrder::Little, {}, 0, 0x00, UnitWidth::One, SumForm::OnesComplement,
         "Start from [00000000]=3B to [00000024]=4F", "06"},
        {"ones' complement, 2 bytes", {0, 37}, UnitWidth::Two, ByteOrder::Big, {}, 0, 0x00, UnitWidth::Two, SumForm::OnesComplement,
         "Start from [00000000]=3BD8 to [00000022]=15B2", "2725"},
        {"ones' complement, 4 bytes", {0, 37}, UnitWidth::Four, ByteOrder::Little, {}, 0, 0x00, UnitWidth::Four, SumForm::OnesComplement,
         "Start from [00000000]=1275D83B to [00000020]=B21578DB", "098F139C"},
        {"ones' complement, 8 bytes", {0, 37}, UnitWidth::Eight, ByteOrder::Big, {}, 0, 0x00, UnitWidth::Eight, SumForm::OnesComplement,
         "Start from [00000000]=3BD87512AF4CE986 to [00000018]=F3902DCA6704A13E", "A12EB945D35CEA77"},
        {"two's complement of a zero sum is 00", {0, 37}, UnitWidth::One, ByteOrder::Little, {ChecksumRange{0, 37}}, 1, 0x00, UnitWidth::One, SumForm::TwosComplement,
         "Start from [00000000]=00 to [00000024]=00", "00"},
        {"ones' complement of a zero sum is all ones", {0, 37}, UnitWidth::Two, ByteOrder::Little, {ChecksumRange{0, 37}}, 1, 0x00, UnitWidth::Two, SumForm::OnesComplement,
         "Start from [00000000]=0000 to [00000022]=00", "FFFF"},
        {"exclusion straddling two units", {0, 16}, UnitWidth::Four, ByteOrder::Little, {ChecksumRange{6, 4}}, 1, 0x00, UnitWidth::Four, SumForm::Sum,
         "Start from [00000000]=1275D83B to [0000000C]=6ED13497", "7BA45981"},
        {"exclusion covering the first unit", {4, 16}, UnitWidth::Two, ByteOrder::Big, {ChecksumRange{0, 6}}, 1, 0x00, UnitWidth::Two, SumForm::Sum,
         "Start from [00000004]=0000 to [00000012]=45E2", "256C"},
        {"exclusion covering the last unit", {0, 16}, UnitWidth::Two, ByteOrder::Little, {ChecksumRange{14, 86}}, 1, 0x00, UnitWidth::Two, SumForm::Sum,
         "Start from [00000000]=D83B to [0000000E]=00", "AD5F"},
        {"overlapping exclusions", {0, 37}, UnitWidth::One, ByteOrder::Little, {ChecksumRange{3, 6}, ChecksumRange{5, 7}, ChecksumRange{11, 2}}, 3, 0x00, UnitWidth::Two, SumForm::Sum,
         "Start from [00000000]=3B to [00000024]=4F", "0CAC"},
        {"non-zero fill, big-endian", {0, 24}, UnitWidth::Four, ByteOrder::Big, {ChecksumRange{2, 3}}, 1, 0xA5, UnitWidth::Four, SumForm::Sum,
         "Start from [00000000]=3BD8A5A5 to [00000014]=7F1CB956", "26DFBDCB"},
        {"fill FF, two's complement", {0, 37}, UnitWidth::One, ByteOrder::Little, {ChecksumRange{30, 7}}, 1, 0xFF, UnitWidth::One, SumForm::TwosComplement,
         "Start from [00000000]=3B to [00000024]=FF", "56"},
    };
    for (const auto& c : cases) {
        // Copies just the first excludedCount ranges into the vector the settings hold.
        const PassSettings settings{c.read, c.order, {c.excluded.begin(), c.excluded.begin() + c.excludedCount},
                                    std::byte{c.fill}, {}};
        MemorySource source(bytes);
        const ChecksumReport report = RunChecksumPass(source, c.range, settings);
        EXPECT_EQ(RangeLine(report), c.rangeLine) << c.edge;
        EXPECT_EQ(ValueLine(report, c.add, c.form), c.sumLine) << c.edge;
    }
}

// Ranges that start and end anywhere relative to the pass's blocks, read
// through sources that deliver short reads, match the byte-by-byte reading
// for every width and order, with and without excluded bytes.
TEST(ChecksumPass, MatchesTheByteByByteReadingAcrossBlockBoundaries) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937_64 random(2026);
    // The odd 123 bytes leave a partial last block and, read from offset 0, a partial last unit
    // for every width above one: 1 byte over for 2-byte units, 3 for 4-byte and 8-byte ones.
    std::vector<std::byte> bytes(3 * kPassBlockBytes + 123);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    const std::uint64_t size = bytes.size();
    const std::uint64_t block = kPassBlockBytes;
    // The ranges include a pair of bytes on either side of a block multiple, lengths just over and
    // under whole blocks, and one running past the end: {size - 7, 100} is cut to 7 bytes, which
    // hold one 4-byte unit and no 8-byte unit.
    const ChecksumRange ranges[] = {
        {0, size},          {1, size},           {3, block},         {block - 1, 2},     {block - 2, block + 5},
        {block + 1, 2 * block - 3}, {size - 7, 100}, {7, size - 14},   {2 * block - 3, 7}, {0, block * 2 + 1},
    };
    // Across a block boundary, a block wholly inside, overlapping pairs, one
    // past the end of the data.
    const std::vector<ChecksumRange> exclusionSets[] = {
        {},
        {{block - 3, 7}, {2 * block + 100, block}, {5, 1}},
        {{10, 20}, {15, 2}, {25, 30}, {size - 2, 50}},
    };
    // The largest cap leaves reads whole. 4093 is odd, so a capped read can end in the middle of a
    // unit and the pass has to join the pieces.
    for (std::uint64_t cap : {UINT64_MAX, std::uint64_t{4093}, std::uint64_t{1}}) {
        for (const auto& range : ranges) {
            for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight}) {
                for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
                    for (const auto& excluded : exclusionSets) {
                        // Five of the ten ranges remain at one byte a read, among them {block - 2,
                        // block + 5}, which is longer than a block and so still carries the sum
                        // from one block to the next.
                        if (cap == 1 && (range.Length > 3 * block / 2 || !excluded.empty() || order == ByteOrder::Big))
                            continue; // byte-at-a-time reads are slow
                        // With a fill other than zero, an excluded byte that was skipped instead
                        // of replaced would change the sum and show up.
                        const PassSettings settings{width, order, excluded, std::byte{0xC3}, {}};
                        MemorySource source(bytes);
                        source.CapReadsAt(cap);
                        EXPECT_EQ(RunChecksumPass(source, range, settings), ReferencePass(bytes, range, settings))
                            << range.Start << '+' << range.Length << " w" << UnitBytes(width) << " big "
                            << (order == ByteOrder::Big) << " exclusions " << excluded.size();
                    }
                }
            }
        }
    }
}

// Standard input has no size: the range ends where the stream does, and the
// start offset is reached by reading past the bytes before it.
TEST(ChecksumPass, AStreamIsClippedWhereItEnds) {
    std::vector<std::byte> bytes(kPassBlockBytes + 13);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 13 + 1);
    // The end cannot be found by adding: 5 + UINT64_MAX wraps to 4. The last two ranges start
    // beyond the final byte and exactly on it; the one byte left makes a 1-byte unit but no wider
    // one.
    const ChecksumRange ranges[] = {{0, UINT64_MAX}, {5, UINT64_MAX}, {3, 10}, {0, kPassBlockBytes + 13},
                                    {kPassBlockBytes + 20, UINT64_MAX}, {kPassBlockBytes + 12, 7}};
    for (const auto& range : ranges) {
        for (UnitWidth width : {UnitWidth::One, UnitWidth::Four, UnitWidth::Eight}) {
            MemorySource stream(bytes);
            stream.ActAsStream();
            // A block takes many reads at this cap, so a short read must not be taken for the end
            // of the stream.
            stream.CapReadsAt(1000);
            EXPECT_EQ(RunChecksumPass(stream, range, Reading(width)), ReferencePass(bytes, range, Reading(width)))
                << range.Start << '+' << range.Length << " w" << UnitBytes(width);
        }
    }
}

// Blocks are counted from the start of the range, not from offset 0. The first covers 10 to 4000F
// and stays below the failing offset 40020; the second starts at 40010 and reaches it, and the
// error names that start.
TEST(ChecksumPass, AFailedReadIsAnErrorNamingFileAndOffset) {
    MemorySource source(std::vector<std::byte>(3 * kPassBlockBytes), "/data/image.bin");
    source.FailReadsReaching(kPassBlockBytes + 0x20);
    try {
        RunChecksumPass(source, {0x10, 3 * kPassBlockBytes}, Reading(UnitWidth::One));
        // FAIL returns from the test, so a pass that ends without an error cannot slip through; an
        // exception of another type is not caught here and fails the test too.
        FAIL() << "no error";
    } catch (const FileReadError& e) {
        EXPECT_STREQ(e.what(), "Cannot read file \"/data/image.bin\" at offset 00040010. Input/output error");
    }
}

TEST(ChecksumPass, AFileThatShrinksDuringThePassIsAnErrorNotASum) {
    MemorySource source(std::vector<std::byte>(4 * kPassBlockBytes), "shrinking.bin");
    // The file has its full four blocks when the pass begins and is cut only once two have been
    // read. Later calls resize to the same length, which changes nothing.
    source.BeforeEachRead([](MemorySource& self) {
        if (self.Position() >= 2 * kPassBlockBytes) self.Bytes().resize(2 * kPassBlockBytes + 100);
    });
    try {
        RunChecksumPass(source, {0, 4 * kPassBlockBytes}, Reading(UnitWidth::Two));
        FAIL() << "no error";
    } catch (const FileReadError& e) {
        // Here the offset is where the bytes ran out, not where the block began: two blocks are
        // 80000, and the 100 bytes left add 64. A stream that ends early is clipped instead, as it
        // never had a size to fall short of.
        EXPECT_STREQ(e.what(), "Cannot read file \"shrinking.bin\" at offset 00080064. The file ended before the "
                               "range did; it may have shrunk during the calculation");
    }
}

TEST(ChecksumPass, ReportsProgressPerBlockAndStopsWhenCancelled) {
    // Two full blocks and a short one; as every byte is 1, the sum must equal the number of bytes
    // read.
    const std::uint64_t total = 2 * kPassBlockBytes + 10;
    MemorySource source(std::vector<std::byte>(total, std::byte{1}));
    std::vector<std::uint64_t> seen;
    const ChecksumReport report = RunChecksumPass(source, {0, total}, Reading(UnitWidth::One), [&](auto done, auto all) {
        EXPECT_EQ(all, total);
        seen.push_back(done);
        return true;
    });
    // The counts are cumulative, and the 10-byte last block is reported too, so the final call
    // always reaches the total.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{kPassBlockBytes, 2 * kPassBlockBytes, total}));
    EXPECT_EQ(report.Sum, total);

    int calls = 0;
    // The first call answers true and the second false, so the pass must stop before the third
    // block, with exactly two calls. The source was already read to its end above, so this also
    // needs the pass to go back to the start of the range itself.
    EXPECT_THROW(RunChecksumPass(source, {0, total}, Reading(UnitWidth::One), [&](auto, auto) { return ++calls < 2; }),
                 PassCancelled);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace vellomar
