#include "BlockSum.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELLOMAR_X86 1
#endif

namespace vellomar {

std::uint32_t SumUnitsPortable(const std::byte* data, std::size_t units, UnitWidth width) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::uint32_t sum = 0;
    switch (width) {
    case UnitWidth::One:
        for (std::size_t i = 0; i < units; ++i) sum += p[i];
        break;
    case UnitWidth::Two:
        for (std::size_t i = 0; i < units; ++i, p += 2) sum += std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        break;
    case UnitWidth::Four:
        for (std::size_t i = 0; i < units; ++i, p += 4)
            sum += std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                   std::uint32_t(p[3]) << 24;
        break;
    }
    return sum;
}

#ifdef VELLOMAR_X86

// The vector kernels share one shape: a main loop over whole vectors that
// adds into 32- or 64-bit lanes (lane overflow is harmless, since only the
// total modulo 2^32 matters), a horizontal fold, and the next narrower
// kernel for the few units after the last whole vector. On little-endian x86
// a 2- or 4-byte lane holds exactly the unit's value.
//
// Per width:
//  - bytes: psadbw against zero adds 8 bytes into each 64-bit lane;
//  - 2-byte units: flipping the top bit turns each unit u into the signed
//    16-bit value u - 0x8000, pmaddwd with ones adds neighbouring pairs into
//    32-bit lanes, and 0x8000 per unit is added back once at the end;
//  - 4-byte units: plain 32-bit adds.
// Two (SSE2) or four (AVX2) independent accumulators keep the adds from
// waiting on each other, so the loops run at load speed.

namespace {

constexpr std::size_t kSseBytes = 16;
constexpr std::size_t kAvxBytes = 32;
constexpr std::uint32_t kUnitBias = 0x8000;

std::uint32_t FoldLanes32(__m128i lanes) {
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes));
}

std::uint32_t FoldLanes64(__m128i lanes) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(lanes)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
}

// The bias the 2-byte loops took off, for `vectors` vectors of `bytes` each.
std::uint32_t UnitBiasOf(std::size_t vectors, std::size_t bytes) {
    return static_cast<std::uint32_t>(vectors * (bytes / 2)) * kUnitBias;
}

// Clears the upper halves of the vector registers. While they hold data,
// the SSE code that runs next (the narrower kernel, the caller, libc) pays
// a false dependency on every instruction; GCC does not always emit this on
// its own in functions given a wider target by attribute.
__attribute__((target("avx"))) inline void LeaveWideRegistersClean() { _mm256_zeroupper(); }

std::uint32_t SumUnitsSse2(const std::byte* data, std::size_t units, UnitWidth width) {
    const std::size_t bytes = units * UnitBytes(width);
    const std::size_t vectors = bytes / kSseBytes;
    const auto* v = reinterpret_cast<const __m128i*>(data);
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    std::size_t i = 0;
    std::uint32_t sum = 0;
    switch (width) {
    case UnitWidth::One:
        for (; i + 2 <= vectors; i += 2) {
            a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(v + i), zero));
            b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(v + i + 1), zero));
        }
        for (; i < vectors; ++i) a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(v + i), zero));
        sum = FoldLanes64(_mm_add_epi64(a, b));
        break;
    case UnitWidth::Two: {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(kUnitBias));
        const __m128i ones = _mm_set1_epi16(1);
        for (; i + 2 <= vectors; i += 2) {
            a = _mm_add_epi32(a, _mm_madd_epi16(_mm_xor_si128(_mm_loadu_si128(v + i), flip), ones));
            b = _mm_add_epi32(b, _mm_madd_epi16(_mm_xor_si128(_mm_loadu_si128(v + i + 1), flip), ones));
        }
        for (; i < vectors; ++i)
            a = _mm_add_epi32(a, _mm_madd_epi16(_mm_xor_si128(_mm_loadu_si128(v + i), flip), ones));
        sum = FoldLanes32(_mm_add_epi32(a, b)) + UnitBiasOf(vectors, kSseBytes);
        break;
    }
    case UnitWidth::Four:
        for (; i + 2 <= vectors; i += 2) {
            a = _mm_add_epi32(a, _mm_loadu_si128(v + i));
            b = _mm_add_epi32(b, _mm_loadu_si128(v + i + 1));
        }
        for (; i < vectors; ++i) a = _mm_add_epi32(a, _mm_loadu_si128(v + i));
        sum = FoldLanes32(_mm_add_epi32(a, b));
        break;
    }
    const std::size_t done = vectors * kSseBytes;
    return sum + SumUnitsPortable(data + done, (bytes - done) / UnitBytes(width), width);
}

__attribute__((target("avx2"))) std::uint32_t SumUnitsAvx2(const std::byte* data, std::size_t units,
                                                           UnitWidth width) {
    const std::size_t bytes = units * UnitBytes(width);
    const std::size_t vectors = bytes / kAvxBytes;
    const auto* v = reinterpret_cast<const __m256i*>(data);
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero, c = zero, d = zero;
    std::size_t i = 0;
    std::uint32_t sum = 0;
    switch (width) {
    case UnitWidth::One: {
        for (; i + 4 <= vectors; i += 4) {
            a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(v + i), zero));
            b = _mm256_add_epi64(b, _mm256_sad_epu8(_mm256_loadu_si256(v + i + 1), zero));
            c = _mm256_add_epi64(c, _mm256_sad_epu8(_mm256_loadu_si256(v + i + 2), zero));
            d = _mm256_add_epi64(d, _mm256_sad_epu8(_mm256_loadu_si256(v + i + 3), zero));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(v + i), zero));
        a = _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d));
        sum = FoldLanes64(_mm_add_epi64(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
        break;
    }
    case UnitWidth::Two: {
        const __m256i flip = _mm256_set1_epi16(static_cast<short>(kUnitBias));
        const __m256i ones = _mm256_set1_epi16(1);
        for (; i + 4 <= vectors; i += 4) {
            a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_xor_si256(_mm256_loadu_si256(v + i), flip), ones));
            b = _mm256_add_epi32(b, _mm256_madd_epi16(_mm256_xor_si256(_mm256_loadu_si256(v + i + 1), flip), ones));
            c = _mm256_add_epi32(c, _mm256_madd_epi16(_mm256_xor_si256(_mm256_loadu_si256(v + i + 2), flip), ones));
            d = _mm256_add_epi32(d, _mm256_madd_epi16(_mm256_xor_si256(_mm256_loadu_si256(v + i + 3), flip), ones));
        }
        for (; i < vectors; ++i)
            a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_xor_si256(_mm256_loadu_si256(v + i), flip), ones));
        a = _mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(c, d));
        sum = FoldLanes32(_mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1))) +
              UnitBiasOf(vectors, kAvxBytes);
        break;
    }
    case UnitWidth::Four:
        for (; i + 4 <= vectors; i += 4) {
            a = _mm256_add_epi32(a, _mm256_loadu_si256(v + i));
            b = _mm256_add_epi32(b, _mm256_loadu_si256(v + i + 1));
            c = _mm256_add_epi32(c, _mm256_loadu_si256(v + i + 2));
            d = _mm256_add_epi32(d, _mm256_loadu_si256(v + i + 3));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi32(a, _mm256_loadu_si256(v + i));
        a = _mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(c, d));
        sum = FoldLanes32(_mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
        break;
    }
    LeaveWideRegistersClean();
    const std::size_t done = vectors * kAvxBytes;
    return sum + SumUnitsSse2(data + done, (bytes - done) / UnitBytes(width), width);
}

} // namespace

std::span<const NamedBlockSumKernel> AvailableBlockSumKernels() {
    // Ordered from slowest to fastest; the CPU check also covers the
    // operating system's support for the wider registers.
    static const auto kernels = [] {
        struct List {
            std::array<NamedBlockSumKernel, 3> items;
            std::size_t count;
        } list{{{{"portable", SumUnitsPortable}, {"sse2", SumUnitsSse2}, {"avx2", SumUnitsAvx2}}}, 2};
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) list.count = 3;
        return list;
    }();
    return {kernels.items.data(), kernels.count};
}

#else

std::span<const NamedBlockSumKernel> AvailableBlockSumKernels() {
    static const NamedBlockSumKernel kPortable[] = {{"portable", SumUnitsPortable}};
    return kPortable;
}

#endif

std::uint32_t SumUnits(const std::byte* data, std::size_t units, UnitWidth width) {
    static const BlockSumKernel fastest = AvailableBlockSumKernels().back().Kernel;
    return fastest(data, units, width);
}

} // namespace vellomar
