/*
 * Feeds typed text to ParseExcludedRange and ParseFillByte and compares the parsed value or the
 * kind of refusal. Numbers are hexadecimal without a prefix, in either letter case.
 */
#include "vellomar/ExclusionEntry.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

// An end is inclusive, so the length is end - start + 1: 100-103 gives 4. A length is taken as
// written, so 7+0 is a valid empty range. Well-formed text whose end lies before its start gives
// InvertedRange, kept apart from InputError.
TEST(ExclusionEntry, ReadsStartEndAndStartLengthUnderTheFieldRules) {
    const struct {
        const char* text;
        ExcludedRangeOutcome expected;
    } cases[] = {
        {"100-103", ChecksumRange{0x100, 4}},
        {"100+4", ChecksumRange{0x100, 4}},
        {"7-7", ChecksumRange{7, 1}},
        {"7+0", ChecksumRange{7, 0}},
        {"0-FFFFFFFF", ChecksumRange{0, 0x100000000}},           // the whole 32-bit space, not empty
        {"FFFFFFFF+FFFFFFFF", ChecksumRange{0xFFFFFFFF, 0xFFFFFFFF}}, // reaches past 4 GiB, no wrap
        {"0000000a-000000b", ChecksumRange{10, 2}},
        {"8-7", InvertedRange{}},
        {"", InputError{}},
        {"100", InputError{}},
        {"-4", InputError{}},
        {"100-", InputError{}},
        {"100+-4", InputError{}},
        {"0x10-20", InputError{}},
        {"10 - 20", InputError{}},
        {"100000000+1", ChecksumRange{0x100000000, 1}},                 // nine significant digits
        {"0-FFFFFFFFFFFFFFFF", ChecksumRange{0, UINT64_MAX}},               // cut to what a length holds
        {"FFFFFFFFFFFFFFFF-FFFFFFFFFFFFFFFF", ChecksumRange{UINT64_MAX, 1}},
        {"10000000000000000+1", InputError{}}, // 17 significant digits
    };
    for (const auto& c : cases) EXPECT_EQ(ParseExcludedRange(c.text), c.expected) << '"' << c.text << '"';
}

// The limit is on the value, not the digits typed: 000A5 passes, 100 does not.
TEST(ExclusionEntry, AFillByteIsAFieldOfAtMostFF) {
    EXPECT_EQ(ParseFillByte("0"), std::byte{0});
    EXPECT_EQ(ParseFillByte("ff"), std::byte{0xFF});
    EXPECT_EQ(ParseFillByte("000A5"), std::byte{0xA5});
    for (const char* bad : {"", "100", "-1", "x", " 1"}) EXPECT_EQ(ParseFillByte(bad), std::nullopt) << bad;
}

} // namespace
} // namespace vellomar
