#pragma once

// The hex decoders as inline functions, one struct per instruction set, for
// HexDecode.cpp (which exports each as a HexDecodeKernel) and the record
// reader (which inlines one into its line loop). Each Decode follows the
// HexDecodeKernel contract in vellomar/Kernels.h; Finish ends a run of
// Decode calls (see Avx2::Finish).

#include "vellomar/HexDigits.h"
#include "vellomar/Kernels.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace vellomar::hex_kernels {

// What the record parsers ask of the decoder they are instantiated with.
template <class Decoder>
concept HexDecoder = requires(const char* text, std::size_t pairs, std::uint8_t* out) {
    { Decoder::Decode(text, pairs, out) } -> std::same_as<unsigned>;
    Decoder::Finish();
};

struct Portable {
    static unsigned Decode(const char* text, std::size_t pairs, std::uint8_t* out) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        unsigned bad = 0;
        unsigned sum = 0;
        for (std::size_t i = 0; i < pairs; ++i, p += 2) {
            const unsigned high = kHexDigitValues[p[0]];
            const unsigned low = kHexDigitValues[p[1]];
            bad |= high | low;
            const unsigned byte = (high << 4 | low) & 0xFF;
            out[i] = static_cast<std::uint8_t>(byte);
            sum += byte;
        }
        // Only the table's 0xFF has bits above the low nibble.
        return (sum & 0xFF) | ((bad & 0xF0) ? kHexNotADigit : 0);
    }
    static void Finish() {}
};

#ifdef __x86_64__

// Lanes past the last digit are masked out of the validity test and zeroed
// before the pairs are combined, so they add nothing to the sum; the output
// store still covers them. 32 lanes set then 32 clear: loading from
// kLaneMask + 32 - n gives a mask of the first n lanes.
alignas(64) inline constexpr std::uint8_t kLaneMask[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// SSE2 has no byte shuffle, so each character is classified by range:
// c - '0' is a decimal digit when at most 9 (unsigned), (c | 0x20) - 'a' a
// letter digit when at most 5.
struct Sse2 {
    static void Step(const char* text, __m128i mask, std::uint8_t* out, __m128i& bad, __m128i& sum) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i decimal = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
        const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
        const __m128i value = _mm_or_si128(_mm_and_si128(isDecimal, decimal),
                                           _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
        bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(isDecimal, isLetter), mask));
        // In each 16-bit lane the low byte holds the high nibble and the
        // high byte the low nibble.
        const __m128i masked = _mm_and_si128(value, mask);
        const __m128i combined = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(masked, 4), _mm_set1_epi16(0x00F0)),
                                              _mm_srli_epi16(masked, 8));
        const __m128i bytes = _mm_packus_epi16(combined, combined);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        // The pack repeats the 8 bytes in the upper half; only the lower
        // lane of the sum is used.
        sum = _mm_add_epi64(sum, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }

    static unsigned Decode(const char* text, std::size_t pairs, std::uint8_t* out) {
        const std::size_t chars = 2 * pairs;
        __m128i bad = _mm_setzero_si128();
        __m128i sum = _mm_setzero_si128();
        std::size_t i = 0;
        for (; i + 16 <= chars; i += 16) Step(text + i, _mm_set1_epi8(static_cast<char>(0xFF)), out + i / 2, bad, sum);
        if (i < chars)
            Step(text + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask + 32 - (chars - i))),
                 out + i / 2, bad, sum);
        const unsigned total = static_cast<unsigned>(_mm_cvtsi128_si32(sum)) & 0xFF;
        return total | (_mm_movemask_epi8(bad) ? kHexNotADigit : 0);
    }
    static void Finish() {}
};

// AVX2 has byte shuffles, so characters are classified by table on their
// two nibbles: the high nibble's row (3 decimal, 4 and 6 letters) and the
// low nibble's column must meet, and a letter's value is its low nibble
// plus 9. maddubs then joins each pair as 16 * first + second.
struct Avx2 {
    __attribute__((target("avx2"))) static void Step(const char* text, __m256i mask, std::uint8_t* out, __m256i& bad,
                                                     __m128i& sum) {
        const __m256i rowClass = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                                  0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i columnClass = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, //
                                                     1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
        const __m256i rowAdd = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                                0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
        const __m256i low = _mm256_and_si256(chars, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(chars, 4), nibble);
        const __m256i classes =
            _mm256_and_si256(_mm256_shuffle_epi8(rowClass, high), _mm256_shuffle_epi8(columnClass, low));
        bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256()), mask));
        const __m256i value = _mm256_and_si256(_mm256_add_epi8(low, _mm256_shuffle_epi8(rowAdd, high)), mask);
        const __m256i words = _mm256_maddubs_epi16(value, _mm256_set1_epi16(0x0110));
        // Packing works within each 128-bit half; the permute brings the two
        // halves' 8 bytes together.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        const __m128i bytes = _mm256_castsi256_si128(packed);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }

    // Leaves the upper register halves dirty; callers end with Finish().
    __attribute__((target("avx2"))) static unsigned Decode(const char* text, std::size_t pairs, std::uint8_t* out) {
        const std::size_t chars = 2 * pairs;
        __m256i bad = _mm256_setzero_si256();
        __m128i sum = _mm_setzero_si128();
        std::size_t i = 0;
        for (; i + 32 <= chars; i += 32)
            Step(text + i, _mm256_set1_epi8(static_cast<char>(0xFF)), out + i / 2, bad, sum);
        if (i < chars)
            Step(text + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMask + 32 - (chars - i))),
                 out + i / 2, bad, sum);
        const unsigned total =
            static_cast<unsigned>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum))) & 0xFF;
        return total | (_mm256_movemask_epi8(bad) ? kHexNotADigit : 0);
    }

    // Clears the upper register halves, so the SSE code that runs next pays
    // no false dependency on them.
    __attribute__((target("avx"))) static void Finish() { _mm256_zeroupper(); }
};

static_assert(HexDecoder<Sse2> && HexDecoder<Avx2>);

#endif

static_assert(HexDecoder<Portable>);

} // namespace vellomar::hex_kernels
