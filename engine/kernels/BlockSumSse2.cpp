// Built on x86-64 only; elsewhere the portable kernel serves.
#ifdef __x86_64__

#include "kernels/BlockSumX86.h"

namespace vellomar {

namespace block_sum {
namespace {

// SSE2 has no byte shuffle: units are swapped by exchanging their 16-bit
// halves, then the two bytes of each half.
__m128i SwapBytesIn16(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); }

// Returns the vector with every unit in little-endian order, whatever Big says. p needs no
// alignment.
template <unsigned Width, bool Big>
__m128i LoadSse2(const std::byte* p) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (Big && Width == 4) {
        // Exchanges the two 16-bit halves of each unit. Bytes 1 2 3 4 become 3 4 1 2 here, and 4 3
        // 2 1 after SwapBytesIn16.
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    } else if constexpr (Big && Width == 8) {
        // Reverses the four 16-bit parts of each 8-byte unit; each shuffle handles one half of the
        // vector and leaves the other alone.
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
    }
    // Two-byte units need this step alone; for wider ones it completes the reversal begun above.
    if constexpr (Big && Width > 1) x = SwapBytesIn16(x);
    return x;
}

// The sum of the units in `vectors` whole vectors.
template <unsigned Width, bool Big>
std::uint64_t SumVectorsSse2(const std::byte* data, std::size_t vectors) {
    const auto load = [data](std::size_t i) { return LoadSse2<Width, Big>(data + i * kSseBytes); };
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    std::size_t i = 0;
    if constexpr (Width == 1) {
        for (; i + 2 <= vectors; i += 2) {
            // psadbw leaves two partial sums per vector, one in each 64-bit lane, which
            // FoldLanes64 joins at the end.
            a = _mm_add_epi64(a, _mm_sad_epu8(load(i), zero));
            b = _mm_add_epi64(b, _mm_sad_epu8(load(i + 1), zero));
        }
        for (; i < vectors; ++i) a = _mm_add_epi64(a, _mm_sad_epu8(load(i), zero));
        return FoldLanes64(_mm_add_epi64(a, b));
    } else if constexpr (Width == 2) {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(kUnitBias));
        const __m128i ones = _mm_set1_epi16(1);
        const auto pairs = [&](std::size_t k) { return _mm_madd_epi16(_mm_xor_si128(load(k), flip), ones); };
        // Eight units per vector put 8 * 0x8000 = 262144 into the sum ahead of time. If all eight
        // are 1, the flipped values total 8 * -32767 = -262136, leaving 8.
        std::uint64_t sum = UnitBiasOf(vectors, kSseBytes);
        while (i < vectors) {
            const std::size_t end = i + std::min(kChunkVectors, vectors - i);
            // The lanes restart at zero because the previous chunk is already in sum; keeping them
            // would count it twice and let them overflow.
            a = b = zero;
            for (; i + 2 <= end; i += 2) {
                a = _mm_add_epi32(a, pairs(i));
                b = _mm_add_epi32(b, pairs(i + 1));
            }
            for (; i < end; ++i) a = _mm_add_epi32(a, pairs(i));
            // The two accumulators are widened to 64 bits separately before they are added, and a
            // negative total wraps correctly in the unsigned sum.
            sum += static_cast<std::uint64_t>(FoldSignedLanes32(a) + FoldSignedLanes32(b));
        }
        return sum;
    } else if constexpr (Width == 4) {
        __m128i ha = zero, hb = zero;
        for (; i + 2 <= vectors; i += 2) {
            const __m128i x = load(i), y = load(i + 1);
            a = _mm_add_epi64(a, x);
            b = _mm_add_epi64(b, y);
            // The shift leaves each high unit alone in its 64-bit lane, while a and b keep adding
            // unshifted lanes. A carry out of the low units into the high ones does no harm, since
            // only the lane's total as a 64-bit number matters.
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
        // At most one vector is left after the pairs. Lanes may wrap here, which is just the
        // modulo 2^64 result wanted.
        for (; i < vectors; ++i) a = _mm_add_epi64(a, load(i));
        return FoldLanes64(_mm_add_epi64(a, b));
    }
}

// Sums the whole 16-byte vectors, then leaves fewer than 16 bytes to the portable loop. Seven
// four-byte units are 28 bytes: one vector here and three units there. As 16 is a multiple of each
// width, the split never cuts a unit.
template <unsigned Width, bool Big>
std::uint64_t SumSse2(const std::byte* data, std::size_t units) {
    const std::size_t bytes = units * Width;
    const std::size_t vectors = bytes / kSseBytes;
    const std::uint64_t sum = SumVectorsSse2<Width, Big>(data, vectors);
    const std::size_t done = vectors * kSseBytes;
    return sum + SumUnitsPortable(data + done, (bytes - done) / Width, *UnitWidthFromBytes(Width),
                                  Big ? ByteOrder::Big : ByteOrder::Little);
}

template <unsigned Width, bool Big>
struct PickSse2 {
    static std::uint64_t Run(const std::byte* data, std::size_t units) { return SumSse2<Width, Big>(data, units); }
};

} // namespace
} // namespace block_sum

// Also finishes the tail of SumAvx2, so units may be too few for one vector, or zero, which gives
// 0.
std::uint64_t SumUnitsSse2(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    return block_sum::Dispatch<block_sum::PickSse2>(data, units, width, order);
}

} // namespace vellomar

#endif
