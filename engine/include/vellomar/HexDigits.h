#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar {

// The value of each character as a hexadecimal digit (0-9, A-F, a-f), 0xFF
// for any other character. One table for every reader of hex digits: the
// range fields, the records of an image, check lists.
inline constexpr std::array<std::uint8_t, 256> kHexDigitValues = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(0xFF);
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        table['a' + i] = static_cast<std::uint8_t>(10 + i);
        table['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return table;
}();

constexpr std::uint8_t HexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) != 0xFF; }

// A checksum typed by a person or read from a list, ready to be compared
// with a sum line: upper case, leading zeros dropped ("0" for zero). Any
// number of digits; nothing else. Empty or any other character: nothing.
std::optional<std::string> NormalizedHex(std::string_view text);

} // namespace vellomar
