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
// total modulo 2^32 matters), a horizontal fold, and the portable loop for
// the few units after the last whole vector. On little-endian x86 a 2- or
// 4-byte lane holds exactly the unit's value.

namespace {

constexpr std::size_t kSseBytes = 16;
constexpr std::size_t kAvxBytes = 32;

std::uint32_t FoldLanes32(__m128i lanes) {
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes));
}

std::uint32_t FoldLanes64(__m128i lanes) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(lanes)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
}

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
        // psadbw against zero adds 8 bytes into each 64-bit lane.
        for (; i + 2 <= vectors; i += 2) {
            a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(v + i), zero));
            b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(v + i + 1), zero));
        }
        for (; i < vectors; ++i) a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(v + i), zero));
        sum = FoldLanes64(_mm_add_epi64(a, b));
        break;
    case UnitWidth::Two: {
        // Split each 32-bit lane into its two 16-bit units.
        const __m128i low = _mm_set1_epi32(0xFFFF);
        for (; i < vectors; ++i) {
            const __m128i x = _mm_loadu_si128(v + i);
            a = _mm_add_epi32(a, _mm_and_si128(x, low));
            b = _mm_add_epi32(b, _mm_srli_epi32(x, 16));
        }
        sum = FoldLanes32(_mm_add_epi32(a, b));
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
    __m256i a = zero, b = zero;
    std::size_t i = 0;
    __m128i folded = _mm_setzero_si128();
    switch (width) {
    case UnitWidth::One:
        for (; i + 2 <= vectors; i += 2) {
            a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(v + i), zero));
            b = _mm256_add_epi64(b, _mm256_sad_epu8(_mm256_loadu_si256(v + i + 1), zero));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(v + i), zero));
        a = _mm256_add_epi64(a, b);
        folded = _mm_add_epi64(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
        break;
    case UnitWidth::Two: {
        const __m256i low = _mm256_set1_epi32(0xFFFF);
        for (; i < vectors; ++i) {
            const __m256i x = _mm256_loadu_si256(v + i);
            a = _mm256_add_epi32(a, _mm256_and_si256(x, low));
            b = _mm256_add_epi32(b, _mm256_srli_epi32(x, 16));
        }
        break;
    }
    case UnitWidth::Four:
        for (; i + 2 <= vectors; i += 2) {
            a = _mm256_add_epi32(a, _mm256_loadu_si256(v + i));
            b = _mm256_add_epi32(b, _mm256_loadu_si256(v + i + 1));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi32(a, _mm256_loadu_si256(v + i));
        break;
    }
    std::uint32_t sum;
    if (width == UnitWidth::One) {
        sum = FoldLanes64(folded);
    } else {
        a = _mm256_add_epi32(a, b);
        sum = FoldLanes32(_mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
    }
    const std::size_t done = vectors * kAvxBytes;
    return sum + SumUnitsSse2(data + done, (bytes - done) / UnitBytes(width), width);
}

} // namespace

std::span<const NamedBlockSumKernel> AvailableBlockSumKernels() {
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
