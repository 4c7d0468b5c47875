// Built on x86-64 only; elsewhere the table kernel serves.
#ifdef __x86_64__

// The carry-less fold of CrcClmul.cpp on 512-bit registers: each register
// holds four consecutive 128-bit lanes, and vpclmulqdq carries all four
// forward at once, so four registers move 256 bytes a step. After the
// loop the registers fold into one, which takes the remaining 64-byte
// blocks; its four lanes then fold into the last, and the 128-bit kernel's
// tail (16-byte lanes, then the tables) finishes the run.

#include "kernels/Crc.h"

#include <immintrin.h>

namespace vellomar {

namespace {

#define VELLOMAR_WIDE_TARGET                                                                                           \
    __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,ssse3"), always_inline)) inline

constexpr std::size_t kLaneBytes = 16;
constexpr std::size_t kRegisterBytes = 64;
constexpr std::size_t kStepBytes = 4 * kRegisterBytes;

// The same 128 bits in all four lanes. (The masked forms leave GCC 12 no
// undefined operand to warn about.)
VELLOMAR_WIDE_TARGET __m512i AllLanes(__m128i lane) { return _mm512_maskz_broadcast_i32x4(0xFFFF, lane); }

template <int I>
VELLOMAR_WIDE_TARGET __m128i LaneOf(__m512i lanes) {
    return _mm512_maskz_extracti32x4_epi32(0xF, lanes, I);
}

VELLOMAR_WIDE_TARGET __m128i ByteReversal() {
    return _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// Unreflected, every lane is loaded with its bytes reversed, as the 128-bit
// kernel loads its lanes.
template <bool Reflected>
VELLOMAR_WIDE_TARGET __m512i LoadLanes(const std::byte* at) {
    const __m512i lanes = _mm512_loadu_si512(at);
    if constexpr (Reflected) return lanes;
    return _mm512_shuffle_epi8(lanes, AllLanes(ByteReversal()));
}

template <bool Reflected>
VELLOMAR_WIDE_TARGET __m128i LoadLane(const std::byte* at) {
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if constexpr (Reflected) return lane;
    return _mm_shuffle_epi8(lane, ByteReversal());
}

VELLOMAR_WIDE_TARGET __m128i Constants(const std::array<std::uint64_t, 2>& pair) {
    return _mm_set_epi64x(static_cast<long long>(pair[1]), static_cast<long long>(pair[0]));
}

// Every lane carried forward and added to the one it lands on.
VELLOMAR_WIDE_TARGET __m512i Fold(__m512i lanes, __m512i k, __m512i onto) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00), _mm512_clmulepi64_epi128(lanes, k, 0x11),
                                     onto, 0x96);
}

VELLOMAR_WIDE_TARGET __m128i Fold(__m128i lane, __m128i k, __m128i onto) {
    return _mm_ternarylogic_epi64(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11), onto, 0x96);
}

template <bool Reflected>
__attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,ssse3"))) std::uint64_t
WideFold(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size) {
    const __m512i k2048 = AllLanes(Constants(tables.Fold2048()));
    const __m512i k512 = AllLanes(Constants(tables.Fold512()));
    const long long start = static_cast<long long>(reg);
    // The register meets the first 64 bits: the first lane's low half when
    // reflected, its high half otherwise.
    const __m512i first =
        Reflected ? _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, start) : _mm512_set_epi64(0, 0, 0, 0, 0, 0, start, 0);
    __m512i x0 = _mm512_xor_si512(LoadLanes<Reflected>(data), first);
    __m512i x1 = LoadLanes<Reflected>(data + kRegisterBytes);
    __m512i x2 = LoadLanes<Reflected>(data + 2 * kRegisterBytes);
    __m512i x3 = LoadLanes<Reflected>(data + 3 * kRegisterBytes);
    data += kStepBytes;
    size -= kStepBytes;
    for (; size >= kStepBytes; data += kStepBytes, size -= kStepBytes) {
        x0 = Fold(x0, k2048, LoadLanes<Reflected>(data));
        x1 = Fold(x1, k2048, LoadLanes<Reflected>(data + kRegisterBytes));
        x2 = Fold(x2, k2048, LoadLanes<Reflected>(data + 2 * kRegisterBytes));
        x3 = Fold(x3, k2048, LoadLanes<Reflected>(data + 3 * kRegisterBytes));
    }
    __m512i x = Fold(Fold(Fold(x0, k512, x1), k512, x2), k512, x3);
    for (; size >= kRegisterBytes; data += kRegisterBytes, size -= kRegisterBytes)
        x = Fold(x, k512, LoadLanes<Reflected>(data));

    // Lanes 2, 1 and 0 carried forward onto lane 3, from 16, 32 and 48
    // bytes back; then the remaining 16-byte lanes.
    const __m128i k128 = Constants(tables.Fold128());
    __m128i lane = Fold(LaneOf<2>(x), k128, LaneOf<3>(x));
    lane = Fold(LaneOf<1>(x), Constants(tables.Fold256()), lane);
    lane = Fold(LaneOf<0>(x), Constants(tables.Fold384()), lane);
    for (; size >= kLaneBytes; data += kLaneBytes, size -= kLaneBytes)
        lane = Fold(lane, k128, LoadLane<Reflected>(data));

    alignas(16) std::byte last[kLaneBytes];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), Reflected ? lane : _mm_shuffle_epi8(lane, ByteReversal()));
    reg = CrcTableKernel(tables, 0, last, kLaneBytes);
    return CrcTableKernel(tables, reg, data, size);
}

#undef VELLOMAR_WIDE_TARGET

} // namespace

std::uint64_t CrcVpclmulKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size) {
    // Below two steps the 128-bit kernel is as quick.
    if (size < 2 * kStepBytes) return CrcClmulKernel(tables, reg, data, size);
    return tables.Reflected() ? WideFold<true>(tables, reg, data, size) : WideFold<false>(tables, reg, data, size);
}

} // namespace vellomar

#endif
