// Built on x86-64 only; elsewhere the table kernel serves.
#ifdef __x86_64__

// Any register in its placement is a 64-bit CRC register for the scaled
// polynomial P' = P * x^(64-width): running a message M of n bits through
// it gives (reg * x^n + M * x^64) mod P'. So the register is added to the
// message's first 64 bits, the message is cut into 128-bit lanes, and each
// lane is carried forward by multiplying its two halves by x^(d+64) and
// x^d mod P' (pclmulqdq) and adding the lane d bits further on; the result
// stays congruent to the message modulo P'. Four lanes move 64 bytes a
// step, then fold into one, which takes the remaining 16-byte blocks.
// Running the last lane's 16 bytes through a zero register with the tables
// gives its value times x^64 mod P': the register; the table kernel then
// reads the bytes after it.
//
// Unreflected, a lane is loaded big-endian (bytes swapped), so its high
// half holds the earlier bits; reflected, the bytes load as they are and
// every polynomial is bit-reversed, with constants as CrcTables explains.

#include "kernels/Crc.h"

#include <immintrin.h>

namespace vellomar {

namespace {

constexpr std::size_t kLaneBytes = 16;
constexpr std::size_t kStepBytes = 4 * kLaneBytes;

template <bool Reflected>
__attribute__((target("pclmul,ssse3"))) std::uint64_t Fold(const CrcTables& tables, std::uint64_t reg,
                                                            const std::byte* data, std::size_t size) {
    const __m128i swap = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const auto load = [&](const std::byte* at) __attribute__((target("pclmul,ssse3"))) {
        const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if constexpr (Reflected) return lane;
        return _mm_shuffle_epi8(lane, swap);
    };
    const auto constants = [](const std::array<std::uint64_t, 2>& pair) __attribute__((target("pclmul,ssse3"))) {
        return _mm_set_epi64x(static_cast<long long>(pair[1]), static_cast<long long>(pair[0]));
    };
    // The lane carried forward and added to the one it lands on.
    const auto fold = [](__m128i lane, __m128i k, __m128i onto) __attribute__((target("pclmul,ssse3"))) {
        return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                             onto);
    };

    const __m128i k512 = constants(tables.Fold512());
    const __m128i k128 = constants(tables.Fold128());
    const long long start = static_cast<long long>(reg);
    __m128i x0 = _mm_xor_si128(load(data), Reflected ? _mm_set_epi64x(0, start) : _mm_set_epi64x(start, 0));
    __m128i x1 = load(data + kLaneBytes);
    __m128i x2 = load(data + 2 * kLaneBytes);
    __m128i x3 = load(data + 3 * kLaneBytes);
    data += kStepBytes;
    size -= kStepBytes;
    for (; size >= kStepBytes; data += kStepBytes, size -= kStepBytes) {
        x0 = fold(x0, k512, load(data));
        x1 = fold(x1, k512, load(data + kLaneBytes));
        x2 = fold(x2, k512, load(data + 2 * kLaneBytes));
        x3 = fold(x3, k512, load(data + 3 * kLaneBytes));
    }
    __m128i x = fold(fold(fold(x0, k128, x1), k128, x2), k128, x3);
    for (; size >= kLaneBytes; data += kLaneBytes, size -= kLaneBytes) x = fold(x, k128, load(data));

    alignas(16) std::byte last[kLaneBytes];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), Reflected ? x : _mm_shuffle_epi8(x, swap));
    reg = CrcTableKernel(tables, 0, last, kLaneBytes);
    return CrcTableKernel(tables, reg, data, size);
}

} // namespace

std::uint64_t CrcClmulKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size) {
    // Below two steps the setup costs more than the tables take.
    if (size < 2 * kStepBytes) return CrcTableKernel(tables, reg, data, size);
    return tables.Reflected() ? Fold<true>(tables, reg, data, size) : Fold<false>(tables, reg, data, size);
}

} // namespace vellomar

#endif
