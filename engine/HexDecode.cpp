/*
 * Builds the digit table and wraps the decode kernels as plain functions of one signature.
 * AvailableHexDecodeKernels lists those this CPU can run, and FastestHexDecodeKernel takes the
 * last entry, so the order of the list decides which kernel callers get.
 */
#include "HexDecode.h"

#include "HexDecodeKernels.h"

namespace vellomar {

// constinit has the table computed at compile time, so code running during static initialisation
// can already read it. 'a' and 'A' both give 10.
constinit const std::array<std::uint8_t, 256> kHexDigitValues = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(0xFF);
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        table['a' + i] = static_cast<std::uint8_t>(10 + i);
        table['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return table;
}();

unsigned DecodeHexPortable(const char* text, std::size_t pairs, std::uint8_t* out) {
    return hex_kernels::Portable::Decode(text, pairs, out);
}

#ifdef VELLOMAR_X86

namespace {

unsigned DecodeHexSse2(const char* text, std::size_t pairs, std::uint8_t* out) {
    return hex_kernels::Sse2::Decode(text, pairs, out);
}

__attribute__((target("avx2"))) unsigned DecodeHexAvx2(const char* text, std::size_t pairs, std::uint8_t* out) {
    const unsigned result = hex_kernels::Avx2::Decode(text, pairs, out);
    hex_kernels::Avx2::Finish();
    return result;
}

} // namespace

std::span<const NamedHexDecodeKernel> AvailableHexDecodeKernels() {
    static const auto kernels = [] {
        struct List {
            // All three entries are filled in, but count starts at 2: the AVX2 one stays outside
            // the returned span unless the CPU reports support, since running it elsewhere would
            // hit illegal instructions.
            std::array<NamedHexDecodeKernel, 3> items;
            std::size_t count;
        } list{{{{"portable", DecodeHexPortable}, {"sse2", DecodeHexSse2}, {"avx2", DecodeHexAvx2}}}, 2};
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) list.count = 3;
        return list;
    }();
    return {kernels.items.data(), kernels.count};
}

#else

std::span<const NamedHexDecodeKernel> AvailableHexDecodeKernels() {
    static const NamedHexDecodeKernel kPortable[] = {{"portable", DecodeHexPortable}};
    return kPortable;
}

#endif

HexDecodeKernel FastestHexDecodeKernel() {
    static const HexDecodeKernel fastest = AvailableHexDecodeKernels().back().Kernel;
    return fastest;
}

} // namespace vellomar
