#include "kernels/HexDecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vellomar {
namespace {

// Every kernel decodes like strtoul on each pair, sums modulo 256, and flags
// any character that is no hex digit, wherever it stands, for every length
// a record line can have: whole vectors, partial ones and none. The digits
// sit at the end of a buffer with exactly the slack the contract allows, so
// a read or write beyond it shows under AddressSanitizer.
TEST(HexDecode, EveryKernelDecodesSumsAndFlagsLikeThePlainReading) {
    std::mt19937 random(11);
    const std::string digits = "0123456789abcdefABCDEF";
    const std::string others = std::string("gG:/@`zS \r\n\x7F\x80\xFF", 15) + std::string(1, '\0');
    for (std::size_t pairs = 0; pairs <= 262; ++pairs) {
        for (int round = 0; round < 3; ++round) {
            std::string text(2 * pairs, '0');
            for (char& c : text) c = digits[random() % digits.size()];
            std::vector<std::uint8_t> want(pairs);
            unsigned wantSum = 0;
            for (std::size_t i = 0; i < pairs; ++i) {
                want[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
                wantSum += want[i];
            }
            // Round 0 all valid; later rounds one wrong character somewhere.
            std::size_t wrongAt = text.size();
            if (round > 0 && !text.empty()) {
                wrongAt = random() % text.size();
                text[wrongAt] = others[random() % others.size()];
            }
            const std::unique_ptr<char[]> input(new char[text.size() + kHexSlack]);
            std::memcpy(input.get(), text.data(), text.size());
            // Past the end: digits that would change the sum and a character
            // that would be flagged, were they not masked off.
            for (std::size_t i = 0; i < kHexSlack; ++i) input[text.size() + i] = i % 2 ? 'z' : 'F';
            for (const auto& [name, kernel] : AvailableKernels().HexDecode) {
                SCOPED_TRACE(std::string(name) + ", " + std::to_string(pairs) + " pairs, round " + std::to_string(round));
                std::vector<std::uint8_t> out(pairs + kHexSlack);
                const unsigned result = kernel(input.get(), pairs, out.data());
                if (wrongAt < text.size()) {
                    EXPECT_TRUE(result & kHexNotADigit);
                    continue;
                }
                EXPECT_EQ(result, wantSum & 0xFF);
                EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + pairs), want);
            }
        }
    }
}

} // namespace
} // namespace vellomar
