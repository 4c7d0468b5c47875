#pragma once

// The product of two binary polynomials held as 64-bit words, the lowest
// power in bit 0 of the first word: what NTL's GF2X hands to `gf2x_mul`
// for its large products (see Gf2xMultiply.cpp).

#include <cstddef>

namespace vellomar::identify::gf2x {

using Word = unsigned long;
static_assert(sizeof(Word) == 8, "the product works on 64-bit words");

// Whether this processor has carry-less multiplication (PCLMULQDQ).
bool ClmulAvailable();

// c = a·b, c holding na + nb words; c may overlap neither a nor b. The
// first with PCLMULQDQ (only where ClmulAvailable()), the second with
// plain shifts; both give the same product. A large product is shared out
// among up to `threads` threads.
void ClmulProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads = 1);
void PortableProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads = 1);

// The first of the two this processor runs, on the threads set for the
// calling thread.
void Product(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb);

// How many threads the large products the calling thread asks for (NTL's
// among them) may use; 1 unless set.
void SetProductThreads(unsigned threads);
unsigned ProductThreads();

// A basis v_0 = 1, v_i^2 + v_i = v_(i-1) of GF(2^64) (modulo
// x^64 + x^4 + x^3 + x + 1), its first kBasisSize elements.
inline constexpr int kBasisSize = 32;
const Word* CantorBasis();

} // namespace vellomar::identify::gf2x
