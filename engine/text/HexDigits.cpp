/*
 * Brings hexadecimal text of any length to one comparable spelling.
 */
#include "vellomar/HexDigits.h"

namespace vellomar {

std::optional<std::string> NormalizedHex(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string digits;
    for (const char c : text) {
        const std::uint8_t value = HexDigitValue(c);
        if (value == 0xFF) return std::nullopt;
        // Leading zeros are dropped: 00aB becomes AB, and 000 becomes 0.
        if (digits.empty() && value == 0) continue;
        digits += "0123456789ABCDEF"[value];
    }
    return digits.empty() ? "0" : digits;
}

} // namespace vellomar
