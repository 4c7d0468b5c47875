/*
 * Checks how hexadecimal text fields become numbers and how two such fields become a checksum
 * range. Both tests walk a table of inputs and expected outcomes, and neither touches a file or
 * keeps state between rows. The first table pins down which texts count as a number; the second
 * builds on those rules and adds the arithmetic of start, length and inclusive end.
 */
#include "vellomar/RangeEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellomar {
namespace {

// Folds a refusal into nullopt so that a row can state its result as one optional. A refused text
// therefore stays distinct from a parsed zero.
std::optional<std::uint64_t> Parse(const std::string& text) {
    const FieldValue value = ParseHexField(text);
    if (std::holds_alternative<InputError>(value)) return std::nullopt;
    return std::get<std::uint64_t>(value);
}

// The limit counts significant digits, not characters: 22 zeros give 0, while a 1 followed by 16
// zeros has 17 significant digits and is refused.
TEST(ParseHexField, AcceptsExactlyHexDigitsUpToSixteenSignificant) {
    const struct {
        // Must be a std::string, since one row holds a NUL between two digits and a plain C string
        // would end there, leaving the acceptable text "1".
        std::string text;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"0", 0u},
        {"1a", 0x1Au},
        {"1A", 0x1Au},
        {"001A", 0x1Au},
        {"aBcDeF", 0xABCDEFu},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"0000000FFFFFFFF", 0xFFFFFFFFu},
        {"80000000", 0x80000000u},
        {"0000000000000000000000", 0u},
        {"100000000", 0x100000000u},                 // 9 digits: past 4 GiB
        {"300000000", 0x300000000u},                 // a 12 GiB file's size
        {"FFFFFFFF0", 0xFFFFFFFF0u},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFu},    // 16 digits
        {"0000FEDCBA9876543210", 0xFEDCBA9876543210u}, // 16 significant after zeros
        {"10000000000000000", std::nullopt},         // 17 significant digits
        {"FFFFFFFFFFFFFFFF0", std::nullopt},
        {"", std::nullopt},
        {" 10", std::nullopt},
        {"10 ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"$10", std::nullopt},
        {"0x10", std::nullopt},
        {"10h", std::nullopt},
        {"1G", std::nullopt},
        {"10\n", std::nullopt},
        {"\t10", std::nullopt},
        {std::string("1\0" "2", 3), std::nullopt},
        {"\xEF\xBC\x91", std::nullopt}, // full-width digit one
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << "text: \"" << c.text << '"';
}

// In To mode the second field is the last address included, so 10 to 1F gives 1F - 10 + 1 = 10 hex
// bytes. An end just below the start, 10 to F, is an empty range; one lower still, 10 to E, is
// inverted.
TEST(ResolveRange, ByLengthAndToGiveTrueRangesOrTheirErrors) {
    const struct {
        const char* start;
        const char* second;
        // Decides what the second field means: 10 and E are inverted under To, but a valid length
        // of E bytes under ByLength.
        RangeMode mode;
        RangeOutcome expected;
    } cases[] = {
        {"0", "1", RangeMode::ByLength, ChecksumRange{0, 1}},
        {"10", "FFFFFFFF", RangeMode::ByLength, ChecksumRange{0x10, 0xFFFFFFFF}},
        {"10", "1F", RangeMode::To, ChecksumRange{0x10, 0x10}},
        {"5", "5", RangeMode::To, ChecksumRange{5, 1}},
        {"10", "F", RangeMode::To, ChecksumRange{0x10, 0}},
        {"0", "FFFFFFFF", RangeMode::To, ChecksumRange{0, 0x100000000}},
        {"FFFFFFFF", "FFFFFFFF", RangeMode::To, ChecksumRange{0xFFFFFFFF, 1}},
        {"10", "E", RangeMode::To, InvertedRange{}},
        {"FFFFFFFF", "0", RangeMode::To, InvertedRange{}},
        {"100000000", "2FFFFFFFF", RangeMode::To, ChecksumRange{0x100000000, 0x200000000}},
        {"0", "300000000", RangeMode::ByLength, ChecksumRange{0, 0x300000000}},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFE", RangeMode::To, ChecksumRange{0xFFFFFFFFFFFFFFFF, 0}},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFD", RangeMode::To, InvertedRange{}},
        {"1", "FFFFFFFFFFFFFFFF", RangeMode::To, ChecksumRange{1, UINT64_MAX}},
        // One byte more than a length holds: cut to UINT64_MAX, not wrapped to 0.
        {"0", "FFFFFFFFFFFFFFFF", RangeMode::To, ChecksumRange{0, UINT64_MAX}},
        {"0", "10000000000000000", RangeMode::ByLength, InputError{}},
        {"10", "E", RangeMode::ByLength, ChecksumRange{0x10, 0xE}},
        {"x", "1", RangeMode::ByLength, InputError{}},
        {"x", "y", RangeMode::To, InputError{}},
        {"0", "", RangeMode::ByLength, InputError{}},
        {"10", "0x1F", RangeMode::To, InputError{}},
        {"", "0", RangeMode::To, InputError{}},
    };
    // The failure text names the mode because the same pair of fields appears under both.
    for (const auto& c : cases)
        EXPECT_EQ(ResolveRange(c.start, c.second, c.mode), c.expected)
            << c.start << ", " << c.second << (c.mode == RangeMode::To ? " (To)" : " (ByLength)");
}

} // namespace
} // namespace vellomar
