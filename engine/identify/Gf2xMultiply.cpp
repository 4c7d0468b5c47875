// The product of two large binary polynomials, for NTL's GF2X when it is
// linked statically: Debian's NTL hands its large products to a function
// `gf2x_mul` from a library that Debian ships as a shared object only, and
// vellomar-sum is linked statically. So that function is given here, our
// own (Gf2xProductImpl.h): the schoolbook product of words, Karatsuba's
// split, and an additive FFT over GF(2^64) for the large ones. Each word
// product is carry-less: PCLMULQDQ where the processor has it (in
// Gf2xMultiplyClmul.cpp, built for that instruction), else shifts.

#include "identify/Gf2xProductImpl.h"

#include <functional>
#include <stdexcept>

namespace vellomar::identify::gf2x {
namespace {

struct PortableOps {
    // Four bits of b at a time against a table of a's multiples by 0..15
    // (each up to 67 bits, so in two words).
    static void Mul(Word a, Word b, Word& low, Word& high) {
        Word tl[16], th[16];
        tl[0] = th[0] = 0;
        tl[1] = a;
        th[1] = 0;
        for (int i = 2; i < 16; i += 2) {
            tl[i] = tl[i / 2] << 1;
            th[i] = th[i / 2] << 1 | tl[i / 2] >> 63;
            tl[i + 1] = tl[i] ^ a;
            th[i + 1] = th[i];
        }
        Word lo = 0, hi = 0;
        for (int n = 60; n >= 0; n -= 4) {
            hi = hi << 4 | lo >> 60;
            lo <<= 4;
            const unsigned nibble = static_cast<unsigned>(b >> n) & 15;
            lo ^= tl[nibble];
            hi ^= th[nibble];
        }
        low = lo;
        high = hi;
    }
};

std::vector<Word> MakeCantorBasis() {
    // v^2 + v is linear in v: column j is its value at x^j. Each v_i solves
    // v^2 + v = v_(i-1) (two solutions, v and v + 1; the one with the free
    // unknown 0 is taken).
    Word columns[64];
    for (int j = 0; j < 64; ++j) {
        const Word e = Word{1} << j;
        columns[j] = FieldMul<PortableOps>(e, e) ^ e;
    }
    std::vector<Word> basis{1};
    while (basis.size() < static_cast<std::size_t>(kBasisSize)) {
        const Word target = basis.back();
        Word rows[64];
        bool right[64];
        for (int r = 0; r < 64; ++r) {
            rows[r] = 0;
            for (int j = 0; j < 64; ++j) rows[r] |= ((columns[j] >> r) & 1) << j;
            right[r] = ((target >> r) & 1) != 0;
        }
        int leads[64], next = 0;
        for (int bit = 0; bit < 64; ++bit) {
            int k = next;
            while (k < 64 && !((rows[k] >> bit) & 1)) ++k;
            if (k == 64) continue;
            std::swap(rows[k], rows[next]);
            std::swap(right[k], right[next]);
            for (int r = 0; r < 64; ++r)
                if (r != next && ((rows[r] >> bit) & 1)) {
                    rows[r] ^= rows[next];
                    right[r] = right[r] != right[next];
                }
            leads[next++] = bit;
        }
        Word v = 0;
        for (int r = 0; r < next; ++r)
            if (right[r]) v |= Word{1} << leads[r];
        if ((FieldMul<PortableOps>(v, v) ^ v) != target) throw std::logic_error("no basis for the product's FFT");
        basis.push_back(v);
    }
    return basis;
}

#if defined(__x86_64__)
const bool kHasClmul = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") != 0;
}();
#else
const bool kHasClmul = false;
#endif

} // namespace

const Word* CantorBasis() {
    static const std::vector<Word> basis = MakeCantorBasis();
    return basis.data();
}

bool ClmulAvailable() { return kHasClmul; }

void PortableProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads) {
    Multiply<PortableOps>(c, a, na, b, nb, threads);
}

#if !defined(__x86_64__)
void ClmulProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads) {
    PortableProduct(c, a, na, b, nb, threads);
}
#endif

namespace {
thread_local unsigned productThreads = 1;
}

void SetProductThreads(unsigned threads) { productThreads = std::max(1u, threads); }
unsigned ProductThreads() { return productThreads; }

void Product(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb) {
    if (kHasClmul) return ClmulProduct(c, a, na, b, nb, productThreads);
    PortableProduct(c, a, na, b, nb, productThreads);
}

} // namespace vellomar::identify::gf2x

extern "C" int gf2x_mul(unsigned long* c, const unsigned long* a, unsigned long na, const unsigned long* b,
                        unsigned long nb) {
    using vellomar::identify::gf2x::Product;
    const std::less<const unsigned long*> before;
    const auto overlaps = [&](const unsigned long* p, unsigned long n) {
        return n != 0 && before(c, p + n) && before(p, c + na + nb);
    };
    if (!overlaps(a, na) && !overlaps(b, nb)) {
        Product(c, a, na, b, nb);
        return 0;
    }
    std::vector<unsigned long> product(na + nb);
    Product(product.data(), a, na, b, nb);
    std::copy(product.begin(), product.end(), c);
    return 0;
}
