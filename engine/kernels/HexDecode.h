#pragma once

// Hex decoding for image records; the kernel contract, kHexSlack and the
// kernel list are in vellomar/Kernels.h.

#include "vellomar/HexDigits.h"
#include "vellomar/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace vellomar {

// One character at a time through a table; reads and writes nothing past
// the digits and the output.
unsigned DecodeHexPortable(const char* text, std::size_t pairs, std::uint8_t* out);

} // namespace vellomar
