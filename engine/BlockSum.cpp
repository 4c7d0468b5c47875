#include "BlockSum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELLOMAR_X86 1
#endif

namespace vellomar {

std::uint64_t LoadUnit(const std::byte* data, UnitWidth width, ByteOrder order) {
    const unsigned bytes = UnitBytes(width);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = 8 * (order == ByteOrder::Little ? i : bytes - 1 - i);
        value |= std::uint64_t(data[i]) << shift;
    }
    return value;
}

namespace {

// The portable loop for one width and order. A unit is copied into a
// native integer and swapped when its order is not the machine's, which
// compilers turn into a load (and a bswap).
template <typename Unit, bool Big>
std::uint64_t SumPortable(const std::byte* data, std::size_t units) {
    constexpr bool kSwap = Big == (std::endian::native == std::endian::little);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < units; ++i) {
        Unit value;
        std::memcpy(&value, data + i * sizeof(Unit), sizeof(Unit));
        if constexpr (kSwap && sizeof(Unit) == 2) value = __builtin_bswap16(value);
        if constexpr (kSwap && sizeof(Unit) == 4) value = __builtin_bswap32(value);
        if constexpr (kSwap && sizeof(Unit) == 8) value = __builtin_bswap64(value);
        sum += value;
    }
    return sum;
}

} // namespace

std::uint64_t SumUnitsPortable(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    const bool big = order == ByteOrder::Big;
    switch (width) {
    case UnitWidth::One: return SumPortable<std::uint8_t, false>(data, units);
    case UnitWidth::Two: return big ? SumPortable<std::uint16_t, true>(data, units) : SumPortable<std::uint16_t, false>(data, units);
    case UnitWidth::Four: return big ? SumPortable<std::uint32_t, true>(data, units) : SumPortable<std::uint32_t, false>(data, units);
    case UnitWidth::Eight: break;
    }
    return big ? SumPortable<std::uint64_t, true>(data, units) : SumPortable<std::uint64_t, false>(data, units);
}

#ifdef VELLOMAR_X86

// The vector kernels share one shape: a big-endian vector is first turned
// into a little-endian one by swapping the bytes of each unit, since on x86
// a little-endian lane holds exactly the unit's value; then a main loop over
// whole vectors adds into lanes that cannot overflow, a horizontal fold
// follows, and the next narrower kernel takes the few units after the last
// whole vector. Every sum is exact modulo 2^64.
//
// Per width:
//  - bytes: psadbw against zero adds 8 bytes into each 64-bit lane;
//  - 2-byte units: flipping the top bit turns each unit u into the signed
//    16-bit value u - 0x8000, pmaddwd with ones adds neighbouring pairs into
//    32-bit lanes, and 0x8000 per unit is added back at the end. The 32-bit
//    lanes are folded into 64 bits every kChunkVectors vectors, before any
//    of them can overflow;
//  - 4-byte units: the vector is added as 64-bit lanes (each holds
//    lo + hi * 2^32) and its high halves are added on their own (H); the sum
//    of the units is then lanes - H * 2^32 + H;
//  - 8-byte units: plain 64-bit adds.
// Two (SSE2) or four (AVX2) independent accumulators keep the adds from
// waiting on each other, so the loops run at load speed.

namespace {

constexpr std::size_t kSseBytes = 16;
constexpr std::size_t kAvxBytes = 32;
constexpr std::uint64_t kUnitBias = 0x8000;
// Each pmaddwd lane adds at most 2^17 in magnitude per vector; 2^14 vectors
// keep every 32-bit lane within 2^31.
constexpr std::size_t kChunkVectors = std::size_t{1} << 14;

std::uint64_t FoldLanes64(__m128i lanes) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(lanes)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
}

std::int64_t FoldSignedLanes32(__m128i lanes) {
    alignas(16) std::int32_t values[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
    return std::int64_t{values[0]} + values[1] + values[2] + values[3];
}

// The bias the 2-byte loops took off, for `vectors` vectors of `bytes` each.
std::uint64_t UnitBiasOf(std::size_t vectors, std::size_t bytes) { return vectors * (bytes / 2) * kUnitBias; }

std::uint64_t CombineHalves(std::uint64_t lanes, std::uint64_t highs) { return lanes - (highs << 32) + highs; }

// Clears the upper halves of the vector registers. While they hold data,
// the SSE code that runs next (the narrower kernel, the caller, libc) pays
// a false dependency on every instruction; GCC does not always emit this on
// its own in functions given a wider target by attribute.
__attribute__((target("avx"))) inline void LeaveWideRegistersClean() { _mm256_zeroupper(); }

// --- SSE2 --------------------------------------------------------------------

// SSE2 has no byte shuffle: units are swapped by exchanging their 16-bit
// halves, then the two bytes of each half.
__m128i SwapBytesIn16(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); }

template <unsigned Width, bool Big>
__m128i LoadSse2(const __m128i* p) {
    __m128i x = _mm_loadu_si128(p);
    if constexpr (Big && Width == 4) {
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    } else if constexpr (Big && Width == 8) {
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
    }
    if constexpr (Big && Width > 1) x = SwapBytesIn16(x);
    return x;
}

// The sum of the units in `vectors` whole vectors.
template <unsigned Width, bool Big>
std::uint64_t SumVectorsSse2(const __m128i* v, std::size_t vectors) {
    const auto load = [v](std::size_t i) { return LoadSse2<Width, Big>(v + i); };
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    std::size_t i = 0;
    if constexpr (Width == 1) {
        for (; i + 2 <= vectors; i += 2) {
            a = _mm_add_epi64(a, _mm_sad_epu8(load(i), zero));
            b = _mm_add_epi64(b, _mm_sad_epu8(load(i + 1), zero));
        }
        for (; i < vectors; ++i) a = _mm_add_epi64(a, _mm_sad_epu8(load(i), zero));
        return FoldLanes64(_mm_add_epi64(a, b));
    } else if constexpr (Width == 2) {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(kUnitBias));
        const __m128i ones = _mm_set1_epi16(1);
        const auto pairs = [&](std::size_t k) { return _mm_madd_epi16(_mm_xor_si128(load(k), flip), ones); };
        std::uint64_t sum = UnitBiasOf(vectors, kSseBytes);
        while (i < vectors) {
            const std::size_t end = i + std::min(kChunkVectors, vectors - i);
            a = b = zero;
            for (; i + 2 <= end; i += 2) {
                a = _mm_add_epi32(a, pairs(i));
                b = _mm_add_epi32(b, pairs(i + 1));
            }
            for (; i < end; ++i) a = _mm_add_epi32(a, pairs(i));
            sum += static_cast<std::uint64_t>(FoldSignedLanes32(a) + FoldSignedLanes32(b));
        }
        return sum;
    } else if constexpr (Width == 4) {
        __m128i ha = zero, hb = zero;
        for (; i + 2 <= vectors; i += 2) {
            const __m128i x = load(i), y = load(i + 1);
            a = _mm_add_epi64(a, x);
            b = _mm_add_epi64(b, y);
            ha = _mm_add_epi64(ha, _mm_srli_epi64(x, 32));
            hb = _mm_add_epi64(hb, _mm_srli_epi64(y, 32));
        }
        for (; i < vectors; ++i) {
            const __m128i x = load(i);
            a = _mm_add_epi64(a, x);
            ha = _mm_add_epi64(ha, _mm_srli_epi64(x, 32));
        }
        return CombineHalves(FoldLanes64(_mm_add_epi64(a, b)), FoldLanes64(_mm_add_epi64(ha, hb)));
    } else {
        for (; i + 2 <= vectors; i += 2) {
            a = _mm_add_epi64(a, load(i));
            b = _mm_add_epi64(b, load(i + 1));
        }
        for (; i < vectors; ++i) a = _mm_add_epi64(a, load(i));
        return FoldLanes64(_mm_add_epi64(a, b));
    }
}

template <unsigned Width, bool Big>
std::uint64_t SumSse2(const std::byte* data, std::size_t units) {
    const std::size_t bytes = units * Width;
    const std::size_t vectors = bytes / kSseBytes;
    const std::uint64_t sum = SumVectorsSse2<Width, Big>(reinterpret_cast<const __m128i*>(data), vectors);
    const std::size_t done = vectors * kSseBytes;
    return sum + SumUnitsPortable(data + done, (bytes - done) / Width, *UnitWidthFromBytes(Width),
                                  Big ? ByteOrder::Big : ByteOrder::Little);
}

// --- AVX2 --------------------------------------------------------------------

// The pshufb pattern that reverses the bytes of each unit of `Width` within
// each 128-bit half.
template <unsigned Width>
constexpr std::array<std::int8_t, 16> kUnitByteSwap = [] {
    std::array<std::int8_t, 16> order{};
    for (unsigned k = 0; k < 16; ++k) order[k] = static_cast<std::int8_t>(k - k % Width + Width - 1 - k % Width);
    return order;
}();

template <unsigned Width, bool Big>
__attribute__((target("avx2"))) std::uint64_t SumVectorsAvx2(const __m256i* v, std::size_t vectors) {
    const __m256i swap = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kUnitByteSwap<Width>.data())));
    const auto load = [=](std::size_t i) __attribute__((target("avx2"))) {
        __m256i x = _mm256_loadu_si256(v + i);
        if constexpr (Big && Width > 1) return _mm256_shuffle_epi8(x, swap);
        // 4-byte units use each vector twice; loaded once into a register,
        // not folded into both instructions as a second load.
        if constexpr (Width == 4) asm("" : "+x"(x));
        return x;
    };
    const auto fold64 = [](__m256i x) __attribute__((target("avx2"))) {
        return FoldLanes64(_mm_add_epi64(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1)));
    };
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero, c = zero, d = zero;
    std::size_t i = 0;
    if constexpr (Width == 1) {
        for (; i + 4 <= vectors; i += 4) {
            a = _mm256_add_epi64(a, _mm256_sad_epu8(load(i), zero));
            b = _mm256_add_epi64(b, _mm256_sad_epu8(load(i + 1), zero));
            c = _mm256_add_epi64(c, _mm256_sad_epu8(load(i + 2), zero));
            d = _mm256_add_epi64(d, _mm256_sad_epu8(load(i + 3), zero));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi64(a, _mm256_sad_epu8(load(i), zero));
        return fold64(_mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    } else if constexpr (Width == 2) {
        const __m256i flip = _mm256_set1_epi16(static_cast<short>(kUnitBias));
        const __m256i ones = _mm256_set1_epi16(1);
        const auto pairs = [&](std::size_t k) __attribute__((target("avx2"))) {
            return _mm256_madd_epi16(_mm256_xor_si256(load(k), flip), ones);
        };
        std::uint64_t sum = UnitBiasOf(vectors, kAvxBytes);
        while (i < vectors) {
            const std::size_t end = i + std::min(kChunkVectors, vectors - i);
            a = b = c = d = zero;
            for (; i + 4 <= end; i += 4) {
                a = _mm256_add_epi32(a, pairs(i));
                b = _mm256_add_epi32(b, pairs(i + 1));
                c = _mm256_add_epi32(c, pairs(i + 2));
                d = _mm256_add_epi32(d, pairs(i + 3));
            }
            for (; i < end; ++i) a = _mm256_add_epi32(a, pairs(i));
            // Each of a..d holds at most a quarter of a chunk, so their sum
            // still fits 32-bit lanes.
            const __m256i lanes = _mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(c, d));
            sum += static_cast<std::uint64_t>(FoldSignedLanes32(_mm256_castsi256_si128(lanes)) +
                                              FoldSignedLanes32(_mm256_extracti128_si256(lanes, 1)));
        }
        return sum;
    } else if constexpr (Width == 4) {
        // The high halves of two vectors go into one with a blend (after
        // shifting one of them down), so H costs one add per two vectors.
        __m256i h = zero, g = zero;
        for (; i + 4 <= vectors; i += 4) {
            const __m256i w = load(i), x = load(i + 1), y = load(i + 2), z = load(i + 3);
            a = _mm256_add_epi64(a, w);
            b = _mm256_add_epi64(b, x);
            c = _mm256_add_epi64(c, y);
            d = _mm256_add_epi64(d, z);
            h = _mm256_add_epi64(h, _mm256_srli_epi64(w, 32));
            g = _mm256_add_epi64(g, _mm256_srli_epi64(x, 32));
            h = _mm256_add_epi64(h, _mm256_srli_epi64(y, 32));
            g = _mm256_add_epi64(g, _mm256_srli_epi64(z, 32));
        }
        for (; i < vectors; ++i) {
            const __m256i x = load(i);
            a = _mm256_add_epi64(a, x);
            h = _mm256_add_epi64(h, _mm256_srli_epi64(x, 32));
        }
        const __m256i ha = h, hb = g;
        a = _mm256_add_epi64(a, c);
        b = _mm256_add_epi64(b, d);
        return CombineHalves(fold64(_mm256_add_epi64(a, b)), fold64(_mm256_add_epi64(ha, hb)));
    } else {
        for (; i + 4 <= vectors; i += 4) {
            a = _mm256_add_epi64(a, load(i));
            b = _mm256_add_epi64(b, load(i + 1));
            c = _mm256_add_epi64(c, load(i + 2));
            d = _mm256_add_epi64(d, load(i + 3));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi64(a, load(i));
        return fold64(_mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    }
}

template <unsigned Width, bool Big>
__attribute__((target("avx2"))) std::uint64_t SumAvx2(const std::byte* data, std::size_t units) {
    const std::size_t bytes = units * Width;
    const std::size_t vectors = bytes / kAvxBytes;
    const std::uint64_t sum = SumVectorsAvx2<Width, Big>(reinterpret_cast<const __m256i*>(data), vectors);
    LeaveWideRegistersClean();
    const std::size_t done = vectors * kAvxBytes;
    return sum + SumSse2<Width, Big>(data + done, (bytes - done) / Width);
}

// One kernel per instruction set: picks the instantiation for the width and
// order.
template <template <unsigned, bool> class Pick>
std::uint64_t Dispatch(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    const bool big = order == ByteOrder::Big;
    switch (width) {
    case UnitWidth::One: return Pick<1, false>::Run(data, units);
    case UnitWidth::Two: return big ? Pick<2, true>::Run(data, units) : Pick<2, false>::Run(data, units);
    case UnitWidth::Four: return big ? Pick<4, true>::Run(data, units) : Pick<4, false>::Run(data, units);
    case UnitWidth::Eight: break;
    }
    return big ? Pick<8, true>::Run(data, units) : Pick<8, false>::Run(data, units);
}

template <unsigned Width, bool Big>
struct PickSse2 {
    static std::uint64_t Run(const std::byte* data, std::size_t units) { return SumSse2<Width, Big>(data, units); }
};

template <unsigned Width, bool Big>
struct PickAvx2 {
    static std::uint64_t Run(const std::byte* data, std::size_t units) { return SumAvx2<Width, Big>(data, units); }
};

std::uint64_t SumUnitsSse2(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    return Dispatch<PickSse2>(data, units, width, order);
}

std::uint64_t SumUnitsAvx2(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    return Dispatch<PickAvx2>(data, units, width, order);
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

std::uint64_t SumUnits(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    static const BlockSumKernel fastest = AvailableBlockSumKernels().back().Kernel;
    return fastest(data, units, width, order);
}

} // namespace vellomar
