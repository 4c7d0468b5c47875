/*
 * Checks a source that extends another source's data with a fill byte up to a chosen end, first by
 * reading it directly and then through checksum passes. The expected bytes are built independently
 * in memory, so sequential reads, positioned reads and pass sums are all compared with the same
 * model. An end at or below the data's size adds nothing and cuts nothing. The last test separates
 * padding from loss: data that went missing after construction must raise a read error.
 */
#include "vellomar/PaddedSource.h"

#include "MemorySource.h"
#include "RandomBytes.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/FileErrors.h"
#include "vellomar/ParallelPass.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vellomar {
namespace {

using testing::MemorySource;

// The bytes a padded source gives: the data whole, then the fill up to
// `end` where that lies beyond it.
std::vector<std::byte> Expected(const std::vector<std::byte>& data, std::uint64_t end, std::byte fill) {
    std::vector<std::byte> bytes = data;
    // Taking the larger size keeps the data whole when the end falls inside it: end 300 over 1000
    // bytes still gives 1000.
    bytes.resize(std::max<std::uint64_t>(end, data.size()), fill);
    return bytes;
}

TEST(PaddedSource, ReadsTheDataThenTheFillUpToItsEndByEveryWayOfReading) {
    const std::vector<std::byte> data = testing::RandomBytes(1000, 7);
    const std::byte fill{0xFF};
    const struct {
        std::uint64_t end;
        bool stream;
        std::uint64_t cap; // the most one read of the data gives
    } cases[] = {
        {1000, false, UINT64_MAX}, {1001, false, UINT64_MAX}, {4096, false, 7}, {300, false, UINT64_MAX},
        {0, false, UINT64_MAX},    {4096, true, 13},          {1000, true, UINT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "end " << c.end << (c.stream ? " stream" : ""));
        MemorySource source(data);
        source.CapReadsAt(c.cap);
        if (c.stream) source.ActAsStream();
        PaddedSource padded(source, c.end, fill);
        const std::vector<std::byte> want = Expected(data, c.end, fill);
        if (!c.stream) {
            EXPECT_EQ(padded.Size(), want.size());
        }

        // In order, in odd-sized reads.
        std::vector<std::byte> got;
        // 333 does not divide 1000, so with uncapped reads the fourth starts at 999, with one data
        // byte left before the fill. Short reads are fine; only a zero ends the loop.
        std::vector<std::byte> buffer(333);
        while (const std::size_t n = padded.Read(buffer)) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        EXPECT_EQ(got, want);
        if (c.stream) continue;

        // At offsets on both sides of the data's end, and after going back.
        for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{995}, std::uint64_t{1000}, std::uint64_t{2000}}) {
            std::vector<std::byte> piece(20);
            const std::size_t n = padded.ReadAt(at, piece);
            // The guard comes first because the unsigned subtraction would wrap for an offset past
            // the end. With end 1001, offset 995 expects 6 bytes: five of data and one of fill.
            const std::size_t expected = at >= want.size() ? 0 : std::min<std::size_t>(20, want.size() - at);
            // An exact count is required only without a cap, since a capped source may give less
            // than asked.
            if (source.SupportsReadAt() && c.cap == UINT64_MAX) {
                ASSERT_EQ(n, expected);
                EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + n, want.begin() + static_cast<std::ptrdiff_t>(at)));
            }
            padded.SetPosition(at);
            const std::size_t m = padded.Read(piece);
            EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + m, want.begin() + static_cast<std::ptrdiff_t>(at)));
            // Read may return fewer bytes than the buffer holds, so only zero against nonzero is
            // checked.
            EXPECT_EQ(m == 0, at >= want.size());
        }
    }
}

TEST(PaddedSource, APassOverItCoversTheRangeAsAskedWithTheFillPastTheData) {
    const std::vector<std::byte> data = testing::RandomBytes(5000, 11);
    MemorySource source(data);
    const std::byte fill{0xFF};
    PaddedSource padded(source, 8192, fill);
    PassSettings settings;
    settings.Fill = fill;
    const ChecksumReport single = RunChecksumPass(padded, {0, 8192}, settings);
    EXPECT_EQ(single.Length, 8192u);
    ASSERT_TRUE(single.Last);
    // The last unit lies in the 3192 fill bytes after the data's 5000, hence the fill value below.
    EXPECT_EQ(single.Last->Offset, 8191u);
    EXPECT_EQ(single.Last->Value, 0xFFu);
    const std::vector<std::byte> want = Expected(data, 8192, fill);
    const std::uint64_t sum = std::accumulate(want.begin(), want.end(), std::uint64_t{0},
                                              [](std::uint64_t s, std::byte b) { return s + std::to_integer<unsigned>(b); });
    EXPECT_EQ(single.Sum, sum);
    // On several threads, through positioned reads, the same.
    EXPECT_EQ(RunParallelChecksumPass(padded, {0, 8192}, settings, 4), single);
}

TEST(PaddedSource, DataThatShrankReadsShortAndIsReportedNotFilled) {
    MemorySource source(testing::RandomBytes(4096, 3));
    PaddedSource padded(source, 16384, std::byte{0xFF});
    source.Bytes().resize(1000); // cut after the padded source saw its size
    // Bytes 1000 to 4095 are gone, and filling them would yield a plausible but wrong sum.
    EXPECT_THROW(RunChecksumPass(padded, {0, 16384}, PassSettings{}), FileReadError);
}

} // namespace
} // namespace vellomar
