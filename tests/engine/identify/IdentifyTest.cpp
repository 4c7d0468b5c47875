// Identify, through its public header: a checksum planted at the end of
// random data (computed over the bytes before it) is among the matches,
// with the algorithm, feed, range, form and stored byte order that give it.

#include "vellomar/Identify.h"

#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/ResultLines.h"
#include "vellomar/StoreValue.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vellomar {
namespace {

// One row of the table. Algorithm, Read and Order set up the pass that computes the value; Form,
// Size and Stored decide how it is written into the field. Identify gets none of these but Size,
// and must report the rest in a match.
struct Planted {
    const char* Name;
    const char* Algorithm;
    UnitWidth Read;
    ByteOrder Order; // of the units (and of a sum)
    SumForm Form;    // the sum's; SumForm::Sum for another algorithm
    unsigned Size;   // of the field, in bytes
    ByteOrder Stored;
};

// A sum's Size must be a width that UnitWidthFromBytes accepts, since the test dereferences its
// result unchecked; 3 and 5 appear only with CRCs.
const Planted kPlanted[] = {
    {"byte sum, two's complement", "sum", UnitWidth::One, ByteOrder::Little, SumForm::TwosComplement, 1,
     ByteOrder::Little},
    {"16-bit big-endian words, ones' complement", "sum", UnitWidth::Two, ByteOrder::Big, SumForm::OnesComplement, 2,
     ByteOrder::Big},
    {"32-bit sum of 32-bit words", "sum", UnitWidth::Four, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Little},
    {"CRC-32/MPEG-2 over big-endian words", "CRC-32/MPEG-2", UnitWidth::Four, ByteOrder::Big, SumForm::Sum, 4,
     ByteOrder::Little},
    {"CRC-16/XMODEM over big-endian halfwords", "CRC-16/XMODEM", UnitWidth::Two, ByteOrder::Big, SumForm::Sum, 2,
     ByteOrder::Big},
    {"CRC-32 of the bytes", "CRC-32", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Big},
    {"CRC-24 in three bytes", "CRC-24/OPENPGP", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 3, ByteOrder::Big},
    {"CRC-24 in three bytes, little-endian", "CRC-24/BLE", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 3,
     ByteOrder::Little},
    {"40-bit CRC in five bytes", "CRC-40/GSM", UnitWidth::Four, ByteOrder::Little, SumForm::Sum, 5, ByteOrder::Big},
    {"Fletcher-16", "fletcher-16", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 2, ByteOrder::Big},
    {"Fletcher-32", "fletcher-32", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Little},
    {"Adler-32", "adler-32", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Big},
    {"Internet checksum", "internet-16", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 2, ByteOrder::Big},
    {"Internet checksum of little-endian halfwords", "internet-16", UnitWidth::Two, ByteOrder::Little, SumForm::Sum,
     2, ByteOrder::Big},
};

// Only the presence of the planted match is required. Others may come with it, since a narrow
// value such as the one-byte sum is easily met by chance.
TEST(Identify, FindsEachPlantedChecksumWithItsOptions) {
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.Name);
        std::vector<std::byte> data = testing::RandomBytes(4096, 41);
        // The field takes the last Size bytes: with Size 4 it starts at 4092. The 40-bit row
        // starts at 4091, so its 4-byte units do not divide the range evenly.
        const std::uint64_t address = data.size() - p.Size;
        PassSettings settings;
        settings.Read = p.Read;
        settings.Order = p.Order;
        settings.Algo = *FindAlgorithm(p.Algorithm);
        // The source gets its own copy of the data, so planting the value below does not change
        // what the pass reads.
        BufferSource source(std::make_shared<const std::vector<std::byte>>(data), 0, std::byte{0}, "fw.bin");
        // The range stops where the field starts; a checksum covering its own field would no
        // longer hold once stored.
        const ChecksumRange before{0, address};
        const ChecksumReport report = RunChecksumPass(source, before, settings);
        // A sum is cut to the field's width and put in the row's form, while other algorithms give
        // their finished value in the report.
        const std::uint64_t value =
            IsAdditive(settings.Algo) ? ShownValue(report, *UnitWidthFromBytes(p.Size), p.Form) : *report.Value;
        const std::vector<std::byte> stored = StoredBytes(value, p.Size, p.Stored);
        std::copy(stored.begin(), stored.end(), data.begin() + static_cast<std::ptrdiff_t>(address));

        IdentifyInput input;
        input.Name = "fw.bin";
        // This copy has to be made after the value is planted, or Identify would search the plain
        // random bytes.
        input.Bytes[0] = input.Bytes[1] = std::make_shared<const std::vector<std::byte>>(data);
        const IdentifyRequest request{address, p.Size, std::nullopt};
        // Reading the field back first separates a planting mistake from a failed search. ASSERT
        // leaves the whole test, so later rows do not run.
        ASSERT_EQ(StoredValue(input, request, p.Stored), value);
        const IdentifyOutcome outcome = Identify({input}, request, 2);
        // One-byte units have no byte order, so Order is compared only for wider reads. ValueBits
        // is 8 per field byte for a sum, otherwise 4 per digit of the value: 6 digits make 24 for
        // a CRC-24.
        const bool found = std::any_of(outcome.Matches.begin(), outcome.Matches.end(), [&](const IdentifyMatch& m) {
            return m.Algo == settings.Algo && m.Read == p.Read && (p.Read == UnitWidth::One || m.Order == p.Order) &&
                   m.Form == p.Form && m.Kind == RangeKind::UpToField && m.Range == before && !m.Excluded &&
                   m.ValueOrder == p.Stored && m.ValueBits == (IsAdditive(settings.Algo) ? 8 * p.Size : 4 * ValueDigits(settings.Algo));
        });
        EXPECT_TRUE(found) << outcome.Matches.size() << " matches of " << outcome.Tried << " tried";
        // If no candidate of this width was tried, at() may find no entry and throw, which fails
        // the test too.
        EXPECT_GT(outcome.TriedByBits.at(IsAdditive(settings.Algo) ? 8 * p.Size : 4 * ValueDigits(settings.Algo)), 0u);
    }
}

// Each family whose value fits the field is tried, and none that does not:
// a 2-byte field tries 16-bit ones, a 1-byte field no 16-bit one.
TEST(Identify, TriesTheFamiliesThatFitTheField) {
    std::vector<std::byte> data = testing::RandomBytes(512, 42);
    IdentifyInput input;
    input.Name = "fw.bin";
    input.Bytes[0] = input.Bytes[1] = std::make_shared<const std::vector<std::byte>>(data);
    // The field at 510 leaves byte 511 after it; the two-byte field below runs exactly to the end
    // of the 512 bytes.
    const IdentifyOutcome one = Identify({input}, {510, 1, std::nullopt}, 1);
    // count() accepts a width with no entry, which is the expected result here.
    EXPECT_EQ(one.TriedByBits.count(16), 0u);
    const IdentifyOutcome two = Identify({input}, {510, 2, std::nullopt}, 1);
    EXPECT_GT(two.TriedByBits.at(16), 0u);
    EXPECT_EQ(two.TriedByBits.count(32), 0u);
}

} // namespace
} // namespace vellomar
