/*
 * Writes a value in uppercase hexadecimal, zero-padded to a minimum width but never cut to it.
 */
#include "vellomar/FormatHex.h"

namespace vellomar {

std::string FormatHex(std::uint64_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[16];
    int used = 0;
    // Fills the buffer from its end; zero still gets one digit.
    do {
        text[15 - used++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string result;
    if (minDigits > used) result.assign(static_cast<std::size_t>(minDigits - used), '0');
    result.append(text + 16 - used, text + 16);
    return result;
}

} // namespace vellomar
