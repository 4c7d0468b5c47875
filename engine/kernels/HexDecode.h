#pragma once

// Hex decoding for image records; the kernel contract and kHexSlack are in
// vellomar/Kernels.h, the list of versions in kernels/KernelTable.cpp.

#include "vellomar/HexDigits.h"
#include "vellomar/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace vellomar {

// One character at a time through a table; reads and writes nothing past
// the digits and the output.
unsigned DecodeHexPortable(const char* text, std::size_t pairs, std::uint8_t* out);

#ifdef __x86_64__
// The hex_kernels::Sse2 and Avx2 decoders as kernels; the record reader
// inlines the same decoder as the one the table holds.
unsigned DecodeHexSse2(const char* text, std::size_t pairs, std::uint8_t* out);
unsigned DecodeHexAvx2(const char* text, std::size_t pairs, std::uint8_t* out);
#endif

} // namespace vellomar
