/*
 * Gives each inline hex decoder an ordinary function to point to, and lists those this CPU can
 * run.
 */
#include "kernels/HexDecode.h"

#include "kernels/HexDecodeKernels.h"

#include <algorithm>
#include <iterator>

namespace vellomar {

unsigned DecodeHexPortable(const char* text, std::size_t pairs, std::uint8_t* out) {
    return hex_kernels::Portable::Decode(text, pairs, out);
}

namespace {

#ifdef __x86_64__

unsigned DecodeHexSse2(const char* text, std::size_t pairs, std::uint8_t* out) {
    return hex_kernels::Sse2::Decode(text, pairs, out);
}

__attribute__((target("avx2"))) unsigned DecodeHexAvx2(const char* text, std::size_t pairs, std::uint8_t* out) {
    // Decode leaves the register cleanup to its caller, so the result is held while Finish runs.
    const unsigned result = hex_kernels::Avx2::Decode(text, pairs, out);
    hex_kernels::Avx2::Finish();
    return result;
}

#endif

// Every kernel, in the order of the instruction sets.
constexpr NamedHexDecodeKernel kKernels[] = {
    {"portable", DecodeHexPortable},
#ifdef __x86_64__
    {"sse2", DecodeHexSse2},
    {"avx2", DecodeHexAvx2},
#endif
};

} // namespace

std::span<const NamedHexDecodeKernel> AvailableHexDecodeKernels() {
    // Isa's numeric value doubles as a table index, so both must keep the same order: value 1
    // gives two entries. BestIsa ignores VELLOMAR_ISA, so forcing a set does not shorten this
    // list.
    static const std::size_t count = std::min(std::size(kKernels), static_cast<std::size_t>(BestIsa()) + 1);
    return {kKernels, count};
}

} // namespace vellomar
