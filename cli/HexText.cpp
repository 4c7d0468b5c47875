/*
 * Turns typed or listed hexadecimal digits into one spelling, so that two checksums can be
 * compared as plain strings.
 */
#include "HexText.h"

#include <cctype>

namespace vellomar::cli {

std::optional<std::string> NormalizedHex(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string digits;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        if (digits.empty() && c == '0') continue;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Only zeros ahead of the first kept digit are dropped: "00a0" gives "A0", while "000" leaves
    // nothing and becomes "0".
    return digits.empty() ? "0" : digits;
}

} // namespace vellomar::cli
