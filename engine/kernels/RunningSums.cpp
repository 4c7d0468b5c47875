/*
 * Advances the running sums over a buffer in plain C++, carrying them in from `sums` and writing
 * them back at the end. Data is cut into chunks, each chunk into blocks of 32 units, and the units
 * left over go through AddBytes or AddWords. The modulo is taken after each chunk, which bounds
 * the 64-bit sums for the next one.
 */
#include "kernels/RunningSums.h"

#include <algorithm>

namespace vellomar {

namespace {

using running_sums::AddBytes;
using running_sums::AddWords;

// Units per block: small enough for the compiler to unroll and vectorize
// the plain and the weighted sum with constant weights.
constexpr std::size_t kBlockUnits = 32;
// Units per chunk, between two modulo steps. With sums below 2^17 at its
// start, a chunk of 2^20 bytes (or 2^19 words) keeps Sum1 below 2^36 and
// Sum2 below 2^56.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

template <std::uint32_t Modulus>
void BytesPortable(RunningSums& sums, const std::byte* data, std::size_t size) {
    std::uint64_t s1 = sums.Sum1;
    std::uint64_t s2 = sums.Sum2;
    while (size > 0) {
        const std::size_t chunk = std::min(size, kChunkBytes);
        const std::size_t blocks = chunk / kBlockUnits;
        for (std::size_t k = 0; k < blocks; ++k) {
            const auto* block = reinterpret_cast<const std::uint8_t*>(data + k * kBlockUnits);
            // 32 bits are ample for a block: the weights 32 to 1 add up to 528, so `weighted` is
            // at most 255 * 528 = 134640.
            std::uint32_t plain = 0;
            std::uint32_t weighted = 0;
            for (std::size_t i = 0; i < kBlockUnits; ++i) {
                plain += block[i];
                weighted += static_cast<std::uint32_t>(kBlockUnits - i) * block[i];
            }
            // Uses s1 from before the block, so it must precede the next line. With s1 = 1 and a
            // block of 2 followed by zeros, s2 gains 32 * 1 + 32 * 2 = 96, the same as adding 3
            // after each of 32 units.
            s2 += kBlockUnits * s1 + weighted;
            s1 += plain;
        }
        // Only the last chunk can have a remainder, as a full one is a multiple of 32 units.
        AddBytes(s1, s2, data + blocks * kBlockUnits, chunk - blocks * kBlockUnits);
        s1 %= Modulus;
        s2 %= Modulus;
        data += chunk;
        size -= chunk;
    }
    sums.Sum1 = static_cast<std::uint32_t>(s1);
    sums.Sum2 = static_cast<std::uint32_t>(s2);
}

} // namespace

void Fletcher16Portable(RunningSums& sums, const std::byte* data, std::size_t size) {
    BytesPortable<kFletcher16Modulus>(sums, data, size);
}

void Adler32Portable(RunningSums& sums, const std::byte* data, std::size_t size) {
    BytesPortable<kAdler32Modulus>(sums, data, size);
}

void Fletcher32Portable(RunningSums& sums, const std::byte* data, std::size_t size) {
    std::uint64_t s1 = sums.Sum1;
    std::uint64_t s2 = sums.Sum2;
    std::uint64_t high = sums.HighBytes;
    // Rounds down: 5 bytes give 2 words, and the odd last byte is not read.
    std::size_t words = size / 2;
    while (words > 0) {
        const std::size_t chunk = std::min(words, kChunkBytes / 2);
        const std::size_t blocks = chunk / kBlockUnits;
        for (std::size_t k = 0; k < blocks; ++k) {
            const auto* block = reinterpret_cast<const std::uint8_t*>(data + 2 * k * kBlockUnits);
            std::uint32_t plain = 0;
            std::uint32_t weighted = 0;
            std::uint32_t highs = 0;
            for (std::size_t i = 0; i < kBlockUnits; ++i) {
                // Low byte first: 0x34, 0x12 makes 0x1234 and adds 0x12 to `highs`.
                const std::uint32_t word = block[2 * i] | std::uint32_t{block[2 * i + 1]} << 8;
                plain += word;
                weighted += static_cast<std::uint32_t>(kBlockUnits - i) * word;
                highs += block[2 * i + 1];
            }
            s2 += kBlockUnits * s1 + weighted;
            s1 += plain;
            high += highs;
        }
        AddWords(s1, s2, high, data + 2 * blocks * kBlockUnits, chunk - blocks * kBlockUnits);
        s1 %= kFletcher32Modulus;
        s2 %= kFletcher32Modulus;
        high %= kFletcher32Modulus;
        data += 2 * chunk;
        words -= chunk;
    }
    sums.Sum1 = static_cast<std::uint32_t>(s1);
    sums.Sum2 = static_cast<std::uint32_t>(s2);
    sums.HighBytes = static_cast<std::uint32_t>(high);
}

} // namespace vellomar
