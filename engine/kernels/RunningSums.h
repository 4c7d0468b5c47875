#pragma once

// The running sums of Fletcher's and Adler's checksums, shared by the
// portable and vector kernels.
//
// A block of N units u_0..u_(N-1) changes the sums as
//   Sum1 += u_0 + ... + u_(N-1)
//   Sum2 += N * Sum1 + N * u_0 + (N-1) * u_1 + ... + 1 * u_(N-1)
// so a kernel adds a plain and a weighted sum per block, in wide
// accumulators that cannot overflow within a chunk, and takes the modulo
// once per chunk rather than once per unit.

#include "vellomar/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace vellomar {

void Fletcher16Portable(RunningSums& sums, const std::byte* data, std::size_t size);
void Fletcher32Portable(RunningSums& sums, const std::byte* data, std::size_t size);
void Adler32Portable(RunningSums& sums, const std::byte* data, std::size_t size);

#ifdef __x86_64__
void Fletcher16Avx2(RunningSums& sums, const std::byte* data, std::size_t size);
void Fletcher32Avx2(RunningSums& sums, const std::byte* data, std::size_t size);
void Adler32Avx2(RunningSums& sums, const std::byte* data, std::size_t size);
#endif

namespace running_sums {

// One unit at a time, for the few units after the last whole block: the
// sums stay below 2^64 for any chunk the kernels leave to this.
inline void AddBytes(std::uint64_t& s1, std::uint64_t& s2, const std::byte* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        s1 += static_cast<std::uint8_t>(data[i]);
        s2 += s1;
    }
}

inline void AddWords(std::uint64_t& s1, std::uint64_t& s2, std::uint64_t& high, const std::byte* data,
                     std::size_t words) {
    for (std::size_t i = 0; i < words; ++i) {
        const auto lo = static_cast<std::uint8_t>(data[2 * i]);
        const auto hi = static_cast<std::uint8_t>(data[2 * i + 1]);
        s1 += lo + 256u * hi;
        s2 += s1;
        high += hi;
    }
}

} // namespace running_sums
} // namespace vellomar
