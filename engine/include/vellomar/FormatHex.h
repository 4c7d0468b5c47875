#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// Upper-case hexadecimal without prefix or sign, zero-padded on the left to at
// least minDigits digits. A value that needs more digits keeps all of them.
std::string FormatHex(std::uint64_t value, int minDigits);

} // namespace vellomar
