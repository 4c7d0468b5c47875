/*
 * Checks FormatHex's uppercase, unprefixed output against a table of values and digit counts.
 */
#include "vellomar/FormatHex.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

// The digit count is a minimum: 5 with 4 gives 0005, while 403 with 2 stays whole. Zero keeps one
// digit even at count 0.
TEST(FormatHex, PadsToMinimumAndKeepsEveryDigit) {
    const struct {
        std::uint64_t value;
        int digits;
        const char* expected;
    } cases[] = {
        {0x4D2, 8, "000004D2"},   {0x403, 2, "403"},
        {0, 2, "00"},             {0, 0, "0"},
        {0xABCDEF, 1, "ABCDEF"},  {0xFFFFFFFF, 8, "FFFFFFFF"},
        {0x100000000, 8, "100000000"},
        {0x140000000, 8, "140000000"},
        {UINT64_MAX, 8, "FFFFFFFFFFFFFFFF"},
        {0x5, 4, "0005"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatHex(c.value, c.digits), c.expected);
}

} // namespace
} // namespace vellomar
