// Built on x86-64 only; elsewhere the portable kernel serves.
#ifdef __x86_64__

#include "kernels/BlockSumX86.h"

#include <array>

namespace vellomar {

namespace block_sum {
namespace {

// The pshufb pattern that reverses the bytes of each unit of `Width` within
// each 128-bit half.
template <unsigned Width>
constexpr std::array<std::int8_t, 16> kUnitByteSwap = [] {
    std::array<std::int8_t, 16> order{};
    // k - k % Width is where the unit holding byte k starts, and Width - 1 - k % Width mirrors k
    // inside it. For Width 4, byte 5 is in the unit starting at 4 and takes byte 4 + 3 - 1 = 6.
    for (unsigned k = 0; k < 16; ++k) order[k] = static_cast<std::int8_t>(k - k % Width + Width - 1 - k % Width);
    return order;
}();

// Sums whole vectors only; the caller adds the units after them. Loads are unaligned, so data may
// start at any address, and zero vectors give zero. Each lambda repeats the target attribute
// because its body is a function of its own that uses AVX2 intrinsics.
template <unsigned Width, bool Big>
__attribute__((target("avx2"))) std::uint64_t SumVectorsAvx2(const std::byte* data, std::size_t vectors) {
    const __m256i swap = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kUnitByteSwap<Width>.data())));
    const auto load = [=](std::size_t i) __attribute__((target("avx2"))) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i * kAvxBytes));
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
            // Each 64-bit lane gains at most 8 * 255 = 2040 per vector.
            a = _mm256_add_epi64(a, _mm256_sad_epu8(load(i), zero));
            b = _mm256_add_epi64(b, _mm256_sad_epu8(load(i + 1), zero));
            c = _mm256_add_epi64(c, _mm256_sad_epu8(load(i + 2), zero));
            d = _mm256_add_epi64(d, _mm256_sad_epu8(load(i + 3), zero));
        }
        for (; i < vectors; ++i) a = _mm256_add_epi64(a, _mm256_sad_epu8(load(i), zero));
        return fold64(_mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    } else if constexpr (Width == 2) {
        // pmaddwd reads its inputs as signed: without the flip a unit of 0xFFFF would count as -1,
        // with it as 32767.
        const __m256i flip = _mm256_set1_epi16(static_cast<short>(kUnitBias));
        const __m256i ones = _mm256_set1_epi16(1);
        const auto pairs = [&](std::size_t k) __attribute__((target("avx2"))) {
            return _mm256_madd_epi16(_mm256_xor_si256(load(k), flip), ones);
        };
        // The bias for all vectors goes in first, 16 * 0x8000 = 524288 for each. A vector of zero
        // units later folds to -524288, which brings the sum back to 0.
        std::uint64_t sum = UnitBiasOf(vectors, kAvxBytes);
        while (i < vectors) {
            // kChunkVectors is a multiple of four, so only the last chunk can leave vectors for
            // the single-step loop below.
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
            // A chunk's fold can be negative; as unsigned it wraps modulo 2^64, so adding it still
            // subtracts the right amount.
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
        // Up to three vectors remain. Each goes into both a and h, because CombineHalves needs the
        // lane total and the high-half total over the same vectors.
        for (; i < vectors; ++i) {
            const __m256i x = load(i);
            a = _mm256_add_epi64(a, x);
            h = _mm256_add_epi64(h, _mm256_srli_epi64(x, 32));
        }
        const __m256i ha = h, hb = g;
        a = _mm256_add_epi64(a, c);
        b = _mm256_add_epi64(b, d);
        // For one lane with low unit 5 and high unit 3, the lane total is 3 * 2^32 + 5 and the
        // high total 3; taking off 3 * 2^32 and adding 3 gives 8.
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

// Splits the input at the last whole 32-byte vector. For 13 four-byte units (52 bytes), one vector
// is summed here and 20 bytes go to the SSE2 kernel, which takes 16 of them and passes the last
// unit to the portable loop.
template <unsigned Width, bool Big>
__attribute__((target("avx2"))) std::uint64_t SumAvx2(const std::byte* data, std::size_t units) {
    const std::size_t bytes = units * Width;
    const std::size_t vectors = bytes / kAvxBytes;
    const std::uint64_t sum = SumVectorsAvx2<Width, Big>(data, vectors);
    // This has to wait until the sum is in an integer, since it wipes the upper halves, and must
    // precede the SSE2 call below.
    LeaveWideRegistersClean();
    const std::size_t done = vectors * kAvxBytes;
    // The dereference relies on Width being 1, 2, 4 or 8, the only widths Dispatch instantiates.
    return sum + SumUnitsSse2(data + done, (bytes - done) / Width, *UnitWidthFromBytes(Width),
                              Big ? ByteOrder::Big : ByteOrder::Little);
}

// Dispatch takes a class template, which a function template cannot stand in for, so this wraps
// SumAvx2.
template <unsigned Width, bool Big>
struct PickAvx2 {
    static std::uint64_t Run(const std::byte* data, std::size_t units) { return SumAvx2<Width, Big>(data, units); }
};

} // namespace
} // namespace block_sum

// The processor must support AVX2; nothing here checks for it.
std::uint64_t SumUnitsAvx2(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    return block_sum::Dispatch<block_sum::PickAvx2>(data, units, width, order);
}

} // namespace vellomar

#endif
