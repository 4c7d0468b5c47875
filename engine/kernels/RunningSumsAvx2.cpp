// Built on x86-64 only; elsewhere the portable kernel serves.
#ifdef __x86_64__

#include "kernels/RunningSums.h"

#include <immintrin.h>

#include <algorithm>

namespace vellomar {

namespace {

using running_sums::AddBytes;
using running_sums::AddWords;

constexpr std::size_t kVectorBytes = 32;
// Vectors per chunk, between two modulo steps. A 32-bit weighted lane gains
// at most 255 * (32 + 31 + 30 + 29) per vector (bytes) or 255 * (16 + 15)
// (the halves of words), so 2^12 vectors keep it far below 2^31; the 64-bit
// lanes and the scalar sums have room to spare.
constexpr std::size_t kChunkVectors = std::size_t{1} << 12;

__attribute__((target("avx2"))) inline std::uint64_t Sum64(__m256i lanes) {
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
}

// The 32-bit lanes, each non-negative, added.
__attribute__((target("avx2"))) inline std::uint64_t Sum32(__m256i lanes) {
    const __m256i zero = _mm256_setzero_si256();
    return Sum64(_mm256_add_epi64(_mm256_unpacklo_epi32(lanes, zero), _mm256_unpackhi_epi32(lanes, zero)));
}

__attribute__((target("avx"))) inline void LeaveWideRegistersClean() { _mm256_zeroupper(); }

// Bytes as units. Per vector t of a chunk: `running` holds the sum of the
// vectors before it (psadbw adds eight bytes into each 64-bit lane),
// `prefix` the sum of those running sums, and `weighted` the bytes times
// 32, 31, ..., 1 (pmaddubsw, then pmaddwd with ones into 32-bit lanes). A
// chunk of n vectors then adds
//   Sum2 += 32 n Sum1 + 32 prefix + weighted,   Sum1 += running.
template <std::uint32_t Modulus>
__attribute__((target("avx2"))) void BytesAvx2(RunningSums& sums, const std::byte* data, std::size_t size) {
    std::uint64_t s1 = sums.Sum1;
    std::uint64_t s2 = sums.Sum2;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    while (size >= kVectorBytes) {
        const std::size_t vectors = std::min(size / kVectorBytes, kChunkVectors);
        __m256i running = zero, prefix = zero, weighted = zero;
        for (std::size_t t = 0; t < vectors; ++t) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + t * kVectorBytes));
            prefix = _mm256_add_epi64(prefix, running);
            running = _mm256_add_epi64(running, _mm256_sad_epu8(v, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        s2 += kVectorBytes * vectors * s1 + kVectorBytes * Sum64(prefix) + Sum32(weighted);
        s1 += Sum64(running);
        s1 %= Modulus;
        s2 %= Modulus;
        data += vectors * kVectorBytes;
        size -= vectors * kVectorBytes;
    }
    LeaveWideRegistersClean();
    AddBytes(s1, s2, data, size);
    sums.Sum1 = static_cast<std::uint32_t>(s1 % Modulus);
    sums.Sum2 = static_cast<std::uint32_t>(s2 % Modulus);
}

} // namespace

void Fletcher16Avx2(RunningSums& sums, const std::byte* data, std::size_t size) {
    BytesAvx2<kFletcher16Modulus>(sums, data, size);
}

void Adler32Avx2(RunningSums& sums, const std::byte* data, std::size_t size) {
    BytesAvx2<kAdler32Modulus>(sums, data, size);
}

// Little-endian 16-bit words as units, 16 to a vector. Each word is taken
// as its low and its high byte (w = lo + 256 hi), which keeps every product
// small: the same running, prefix and weighted sums as for bytes, once for
// the low bytes and once for the high ones, with weights 16, ..., 1 per word
// (pmaddwd on the bytes widened in place).
__attribute__((target("avx2"))) void Fletcher32Avx2(RunningSums& sums, const std::byte* data, std::size_t size) {
    std::uint64_t s1 = sums.Sum1;
    std::uint64_t s2 = sums.Sum2;
    std::uint64_t high = sums.HighBytes;
    constexpr std::uint64_t kWords = kVectorBytes / 2;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i weights = _mm256_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (size >= kVectorBytes) {
        const std::size_t vectors = std::min(size / kVectorBytes, kChunkVectors);
        __m256i runLo = zero, runHi = zero, prefixLo = zero, prefixHi = zero, weightedLo = zero, weightedHi = zero;
        for (std::size_t t = 0; t < vectors; ++t) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + t * kVectorBytes));
            const __m256i lo = _mm256_and_si256(v, lowBytes);
            const __m256i hi = _mm256_srli_epi16(v, 8);
            prefixLo = _mm256_add_epi64(prefixLo, runLo);
            prefixHi = _mm256_add_epi64(prefixHi, runHi);
            runLo = _mm256_add_epi64(runLo, _mm256_sad_epu8(lo, zero));
            runHi = _mm256_add_epi64(runHi, _mm256_sad_epu8(hi, zero));
            weightedLo = _mm256_add_epi32(weightedLo, _mm256_madd_epi16(lo, weights));
            weightedHi = _mm256_add_epi32(weightedHi, _mm256_madd_epi16(hi, weights));
        }
        const std::uint64_t sumHi = Sum64(runHi);
        s2 += kWords * vectors * s1 + kWords * (Sum64(prefixLo) + 256 * Sum64(prefixHi)) + Sum32(weightedLo) +
              256 * Sum32(weightedHi);
        s1 += Sum64(runLo) + 256 * sumHi;
        high += sumHi;
        s1 %= kFletcher32Modulus;
        s2 %= kFletcher32Modulus;
        high %= kFletcher32Modulus;
        data += vectors * kVectorBytes;
        size -= vectors * kVectorBytes;
    }
    LeaveWideRegistersClean();
    AddWords(s1, s2, high, data, size / 2);
    sums.Sum1 = static_cast<std::uint32_t>(s1 % kFletcher32Modulus);
    sums.Sum2 = static_cast<std::uint32_t>(s2 % kFletcher32Modulus);
    sums.HighBytes = static_cast<std::uint32_t>(high % kFletcher32Modulus);
}

} // namespace vellomar

#endif
