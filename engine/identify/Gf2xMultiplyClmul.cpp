// The product of binary polynomials with PCLMULQDQ for each word product;
// this file alone is built for that instruction, and is only called where
// the processor has it (see Gf2xMultiply.cpp).

#if defined(__x86_64__)

#include "identify/Gf2xProductImpl.h"

#include <wmmintrin.h>

namespace vellomar::identify::gf2x {
namespace {

struct ClmulOps {
    static void Mul(Word a, Word b, Word& low, Word& high) {
        const __m128i p = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                               _mm_cvtsi64_si128(static_cast<long long>(b)), 0);
        low = static_cast<Word>(_mm_cvtsi128_si64(p));
        high = static_cast<Word>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
    }
    // a·b modulo x^64 + x^4 + x^3 + x + 1: the high word folded down twice
    // through its product with x^4 + x^3 + x + 1.
    static Word FieldMul(Word a, Word b) {
        const __m128i fold = _mm_cvtsi64_si128(0x1b);
        const __m128i p = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                               _mm_cvtsi64_si128(static_cast<long long>(b)), 0);
        const __m128i once = _mm_clmulepi64_si128(p, fold, 0x01);    // high word · fold
        const __m128i twice = _mm_clmulepi64_si128(once, fold, 0x01); // its few high bits · fold
        return static_cast<Word>(_mm_cvtsi128_si64(_mm_xor_si128(_mm_xor_si128(p, once), twice)));
    }
};

} // namespace

void ClmulProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads) {
    Multiply<ClmulOps>(c, a, na, b, nb, threads);
}

} // namespace vellomar::identify::gf2x

#endif
