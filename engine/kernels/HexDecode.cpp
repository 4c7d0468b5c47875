/*
 * Exports the inline decoders as ordinary functions whose addresses the kernel table can hold.
 */
#include "kernels/HexDecode.h"

#include "kernels/HexDecodeKernels.h"

namespace vellomar {

unsigned DecodeHexPortable(const char* text, std::size_t pairs, std::uint8_t* out) {
    return hex_kernels::Portable::Decode(text, pairs, out);
}

#ifdef __x86_64__

unsigned DecodeHexSse2(const char* text, std::size_t pairs, std::uint8_t* out) {
    return hex_kernels::Sse2::Decode(text, pairs, out);
}

__attribute__((target("avx2"))) unsigned DecodeHexAvx2(const char* text, std::size_t pairs, std::uint8_t* out) {
    const unsigned result = hex_kernels::Avx2::Decode(text, pairs, out);
    // Decode leaves the upper register halves dirty, so this has to follow it before control
    // returns to the caller.
    hex_kernels::Avx2::Finish();
    return result;
}

#endif

} // namespace vellomar
