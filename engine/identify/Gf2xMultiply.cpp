// The product of two large binary polynomials, for NTL's GF2X when it is
// linked statically: Debian's NTL hands its large products to a function
// `gf2x_mul` from a library that Debian ships as a shared object only, and
// vellomar-sum is linked statically. So that function is given here:
// Karatsuba's split down to a schoolbook product of 64-bit words, each word
// product carry-less (PCLMULQDQ where the processor has it).

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <wmmintrin.h>
#define VELLOMAR_CLMUL_X86 1
#endif

namespace {

using Word = unsigned long;
static_assert(sizeof(Word) == 8, "NTL's words are 64 bits here");

void PortableProduct(Word a, Word b, Word& low, Word& high) {
    Word lo = 0, hi = 0;
    for (int i = 0; i < 64; ++i)
        if ((b >> i) & 1) {
            lo ^= a << i;
            if (i) hi ^= a >> (64 - i);
        }
    low = lo;
    high = hi;
}

#ifdef VELLOMAR_CLMUL_X86
__attribute__((target("pclmul,sse2"))) void Schoolbook(Word* c, const Word* a, std::size_t na, const Word* b,
                                                       std::size_t nb) {
    for (std::size_t i = 0; i < na; ++i) {
        const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
        for (std::size_t j = 0; j < nb; ++j) {
            const __m128i p = _mm_clmulepi64_si128(x, _mm_cvtsi64_si128(static_cast<long long>(b[j])), 0);
            c[i + j] ^= static_cast<Word>(_mm_cvtsi128_si64(p));
            c[i + j + 1] ^= static_cast<Word>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
        }
    }
}
const bool kHasClmul = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") != 0;
}();
#endif

void PortableSchoolbook(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb) {
    for (std::size_t i = 0; i < na; ++i)
        for (std::size_t j = 0; j < nb; ++j) {
            Word lo, hi;
            PortableProduct(a[i], b[j], lo, hi);
            c[i + j] ^= lo;
            c[i + j + 1] ^= hi;
        }
}

// c ^= a·b, c holding na + nb words.
void AddProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb) {
    if (na < nb) return AddProduct(c, b, nb, a, na);
    if (nb == 0) return;
    if (nb <= 24) {
#ifdef VELLOMAR_CLMUL_X86
        if (kHasClmul) return Schoolbook(c, a, na, b, nb);
#endif
        return PortableSchoolbook(c, a, na, b, nb);
    }
    const std::size_t half = (na + 1) / 2;
    if (nb <= half) {
        // Far from balanced: a in pieces as long as b.
        for (std::size_t at = 0; at < na; at += nb) AddProduct(c + at, a + at, std::min(nb, na - at), b, nb);
        return;
    }
    // a = a0 + x^h a1, b = b0 + x^h b1; with P0 = a0 b0, P2 = a1 b1 and
    // P1 = (a0 + a1)(b0 + b1): a·b = P0 + x^h (P0 + P1 + P2) + x^2h P2.
    const std::size_t h = half, na1 = na - h, nb1 = nb - h;
    std::vector<Word> p0(2 * h, 0), p2(na1 + nb1, 0), p1(2 * h + 1, 0), sa(a, a + h), sb(b, b + h);
    for (std::size_t i = 0; i < na1; ++i) sa[i] ^= a[h + i];
    for (std::size_t i = 0; i < nb1; ++i) sb[i] ^= b[h + i];
    AddProduct(p0.data(), a, h, b, h);
    AddProduct(p2.data(), a + h, na1, b + h, nb1);
    AddProduct(p1.data(), sa.data(), h, sb.data(), h);
    for (std::size_t i = 0; i < p0.size(); ++i) p1[i] ^= p0[i];
    for (std::size_t i = 0; i < p2.size(); ++i) p1[i] ^= p2[i];
    for (std::size_t i = 0; i < p0.size(); ++i) c[i] ^= p0[i];
    for (std::size_t i = 0; i < p2.size(); ++i) c[2 * h + i] ^= p2[i];
    // P0 + P1 + P2 has at most 2h words that count; the rest is zero.
    for (std::size_t i = 0; i < 2 * h && h + i < na + nb; ++i) c[h + i] ^= p1[i];
}

} // namespace

extern "C" int gf2x_mul(Word* c, const Word* a, Word na, const Word* b, Word nb) {
    std::vector<Word> product(na + nb, 0);
    AddProduct(product.data(), a, na, b, nb);
    for (std::size_t i = 0; i < product.size(); ++i) c[i] = product[i];
    return 0;
}
