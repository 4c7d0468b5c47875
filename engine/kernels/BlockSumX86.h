#pragma once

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

#include "kernels/BlockSum.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vellomar::block_sum {

inline constexpr std::size_t kSseBytes = 16;
inline constexpr std::size_t kAvxBytes = 32;
inline constexpr std::uint64_t kUnitBias = 0x8000;
// Each pmaddwd lane adds two signed 16-bit values, at most 2^16 in magnitude
// per vector; 2^14 vectors keep every 32-bit lane within 2^30, far from its
// 2^31 limit, even with four accumulators added together.
inline constexpr std::size_t kChunkVectors = std::size_t{1} << 14;

inline std::uint64_t FoldLanes64(__m128i lanes) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(lanes)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
}

inline std::int64_t FoldSignedLanes32(__m128i lanes) {
    alignas(16) std::int32_t values[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
    return std::int64_t{values[0]} + values[1] + values[2] + values[3];
}

// The bias the 2-byte loops took off, for `vectors` vectors of `bytes` each.
inline std::uint64_t UnitBiasOf(std::size_t vectors, std::size_t bytes) { return vectors * (bytes / 2) * kUnitBias; }

inline std::uint64_t CombineHalves(std::uint64_t lanes, std::uint64_t highs) { return lanes - (highs << 32) + highs; }

// Clears the upper halves of the vector registers. While they hold data,
// the SSE code that runs next (the narrower kernel, the caller, libc) pays
// a false dependency on every instruction; GCC does not always emit this on
// its own in functions given a wider target by attribute.
__attribute__((target("avx"))) inline void LeaveWideRegistersClean() { _mm256_zeroupper(); }

// One kernel per instruction set: picks the instantiation for the width and
// order.
template <template <unsigned, bool> class Pick>
inline std::uint64_t Dispatch(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    const bool big = order == ByteOrder::Big;
    switch (width) {
    case UnitWidth::One: return Pick<1, false>::Run(data, units);
    case UnitWidth::Two: return big ? Pick<2, true>::Run(data, units) : Pick<2, false>::Run(data, units);
    case UnitWidth::Four: return big ? Pick<4, true>::Run(data, units) : Pick<4, false>::Run(data, units);
    case UnitWidth::Eight: break;
    }
    return big ? Pick<8, true>::Run(data, units) : Pick<8, false>::Run(data, units);
}

} // namespace vellomar::block_sum
