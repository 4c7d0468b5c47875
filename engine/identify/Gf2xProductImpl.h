#pragma once

// The product of binary polynomials, written once over the word product
// `Ops` supplies, for the two files that build it: one with PCLMULQDQ, one
// with plain shifts. Everything here has internal linkage, so that each
// file keeps its own copy, compiled for its own instruction set.
//
// Ops gives
//     static void Mul(Word a, Word b, Word& low, Word& high);  // a·b, 128 bits
// and may give its own product in GF(2^64) (else Mul and Reduce below):
//     static Word FieldMul(Word a, Word b);
//
// Small products are the schoolbook product of words; middle ones
// Karatsuba's split, all levels sharing one scratch buffer; large ones an
// additive FFT over GF(2^64):
//   - the operands are cut into 32-bit pieces, each read as an element of
//     GF(2^64) = GF(2)[x]/(x^64 + x^4 + x^3 + x + 1). A product of two
//     pieces has degree at most 62, so no reduction ever happens in the
//     coefficients of the product of the two piece polynomials: each is
//     exactly the binary sum of piece products, and the binary product is
//     those coefficients added back at 32-bit steps;
//   - the piece polynomials are evaluated on the span of the first k
//     elements of a basis with v_0 = 1, v_i^2 + v_i = v_(i-1). The
//     polynomials s_i vanishing on the span of v_0..v_(i-1) then are
//     s_i(x) = sum of x^(2^j) over the j whose bits lie in i's, with
//     s_i(v_i) = 1 and s_i(v_j) = v_(j-i); a polynomial is rewritten on the
//     products of distinct s_i (by dividing by s_(k-1), then each half by
//     s_(k-2), ...: only XORs, the s_i having coefficients 0 and 1), and
//     on that basis one butterfly per level gives every value;
//   - values multiplied point by point, the same steps backwards give the
//     product modulo s_k; where it is a little longer than 2^k pieces, its
//     few top pieces are computed directly and put back.

#include "identify/Gf2xProduct.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vellomar::identify::gf2x {
namespace {

// The shorter operand's words below which the schoolbook product is used.
constexpr std::size_t kKaratsubaWords = 12;
// The shorter operand's words from which the FFT is used.
constexpr std::size_t kFftWords = 1536;
// Blocks of at most 2^kInCache pieces are worked through level by level;
// larger ones one level, then each half (so that a block, once small
// enough, stays in the cache for all its levels).
constexpr int kInCache = 12;

// hi·x^64 + lo modulo x^64 + x^4 + x^3 + x + 1.
inline Word Reduce(Word lo, Word hi) {
    const Word over = (hi >> 63) ^ (hi >> 61) ^ (hi >> 60);
    lo ^= hi ^ (hi << 1) ^ (hi << 3) ^ (hi << 4);
    return lo ^ over ^ (over << 1) ^ (over << 3) ^ (over << 4);
}

template <class Ops> inline Word FieldMul(Word a, Word b) {
    if constexpr (requires { Ops::FieldMul(a, b); }) {
        return Ops::FieldMul(a, b);
    } else {
        Word lo, hi;
        Ops::Mul(a, b, lo, hi);
        return Reduce(lo, hi);
    }
}

// c = a·b over na + nb words, na >= nb >= 1.
template <class Ops> void Schoolbook(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb) {
    std::fill(c, c + na, Word{0});
    for (std::size_t j = 0; j < nb; ++j) {
        const Word y = b[j];
        Word carry = 0;
        Word* row = c + j;
        for (std::size_t i = 0; i < na; ++i) {
            Word lo, hi;
            Ops::Mul(a[i], y, lo, hi);
            row[i] ^= lo ^ carry;
            carry = hi;
        }
        row[na] = carry; // not written by an earlier row
    }
}

// c = a·b over na + nb words. Scratch: 16·min(na, nb) + 64 words.
template <class Ops>
void Karatsuba(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, Word* scratch) {
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb == 0) {
        std::fill(c, c + na, Word{0});
        return;
    }
    if (nb < kKaratsubaWords) return Schoolbook<Ops>(c, a, na, b, nb);
    if (2 * nb <= na) {
        // Far from balanced: a in pieces as long as b.
        std::fill(c, c + na + nb, Word{0});
        Word* piece = scratch;
        for (std::size_t at = 0; at < na; at += nb) {
            const std::size_t n = std::min(nb, na - at);
            Karatsuba<Ops>(piece, a + at, n, b, nb, scratch + 2 * nb);
            for (std::size_t i = 0; i < n + nb; ++i) c[at + i] ^= piece[i];
        }
        return;
    }
    // a = a0 + x^h a1, b = b0 + x^h b1; with P0 = a0 b0, P2 = a1 b1 and
    // P1 = (a0 + a1)(b0 + b1): a·b = P0 + x^h (P0 + P1 + P2) + x^2h P2.
    const std::size_t h = (na + 1) / 2, na1 = na - h, nb1 = nb - h, n2 = na1 + nb1;
    Karatsuba<Ops>(c, a, h, b, h, scratch);
    Karatsuba<Ops>(c + 2 * h, a + h, na1, b + h, nb1, scratch);
    Word* sa = scratch;
    Word* sb = scratch + h;
    Word* p1 = scratch + 2 * h;
    for (std::size_t i = 0; i < h; ++i) {
        sa[i] = a[i] ^ (i < na1 ? a[h + i] : 0);
        sb[i] = b[i] ^ (i < nb1 ? b[h + i] : 0);
    }
    Karatsuba<Ops>(p1, sa, h, sb, h, scratch + 4 * h);
    for (std::size_t i = 0; i < 2 * h; ++i) p1[i] ^= c[i] ^ (i < n2 ? c[2 * h + i] : 0);
    // P0 + P1 + P2 has at most 2h words, the last of them past the
    // product's end zero.
    const std::size_t middle = std::min(2 * h, na + nb - h);
    for (std::size_t i = 0; i < middle; ++i) c[h + i] ^= p1[i];
}

// The evaluation points: point i is the sum of the v_b for the bits b of i.
class Points {
public:
    Points() {
        const Word* v = CantorBasis();
        for (int t = 0; t < 4; ++t) {
            table_[t][0] = 0;
            for (unsigned i = 1; i < 256; ++i)
                table_[t][i] = table_[t][i & (i - 1)] ^ v[8 * t + std::countr_zero(i)];
        }
    }
    Word operator()(std::size_t i) const {
        return table_[0][i & 255] ^ table_[1][(i >> 8) & 255] ^ table_[2][(i >> 16) & 255] ^
               table_[3][(i >> 24) & 255];
    }

private:
    Word table_[4][256];
};

inline void XorInto(Word* __restrict to, const Word* __restrict from, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[i] ^= from[i];
}

// run(i) for every i below count, each on a thread of its own (the
// caller's the first), back when all are done.
template <class Run> void InParallel(unsigned count, const Run& run) {
    if (count <= 1) return run(0u);
    std::vector<std::jthread> others;
    others.reserve(count - 1);
    for (unsigned i = 1; i < count; ++i) others.emplace_back([&run, i] { run(i); });
    run(0u);
}

// The part `i` of `parts` of [0, n).
inline std::pair<std::size_t, std::size_t> Share(std::size_t n, unsigned parts, unsigned i) {
    return {n * i / parts, n * (i + 1) / parts};
}

// The threads each half of a block is given.
inline unsigned HalfOf(unsigned threads, unsigned half) { return std::max(1u, half == 0 ? (threads + 1) / 2 : threads / 2); }

// f (2^k coefficients, k >= 2) = r + s_(k-1)·q: the quotient q left in the
// upper half, the remainder r in the lower. The long division goes from
// the top coefficient down; a quarter's coefficients only reach below that
// quarter, so each quarter is done as a whole, the upper one first.
// On several threads, each takes a share of the coefficients written.
inline void DivideStep(Word* f, int k, bool undo, unsigned threads = 1) {
    const std::size_t half = std::size_t{1} << (k - 1), quarter = half / 2;
    const unsigned m = static_cast<unsigned>(k - 1);
    // Coefficient start - half + x gets that at start + x - t for each term
    // x^t of s_(k-1) but its leading one, x in [t, t + quarter).
    const std::size_t span = 2 * quarter;
    const auto group = [&](std::size_t start, std::size_t from, std::size_t to) {
        for (unsigned j = 0; j < m; ++j) {
            if ((j & m) != j) continue;
            const std::size_t t = std::size_t{1} << j, lo = std::max(from, t), hi = std::min(to, t + quarter);
            if (lo < hi) XorInto(f + start - half + lo, f + start + lo - t, hi - lo);
        }
    };
    const auto step = [&](std::size_t start) {
        InParallel(threads, [&](unsigned i) {
            const auto [from, to] = Share(span, threads, i);
            group(start, from, to);
        });
    };
    if (!undo) {
        step(half + quarter);
        step(half);
    } else {
        step(half);
        step(half + quarter);
    }
}

// DivideStep on every block of 2^level in n coefficients, the sizes known
// when compiled (the small blocks are many).
template <int level, bool undo> void DivideLevel(Word* f, std::size_t n) {
    constexpr std::size_t half = std::size_t{1} << (level - 1), quarter = half / 2;
    constexpr unsigned m = level - 1;
    for (std::size_t at = 0; at < n; at += 2 * half) {
        Word* block = f + at;
        const auto group = [block](std::size_t start) {
            for (unsigned j = 0; j < m; ++j)
                if ((j & m) == j)
                    for (std::size_t x = 0; x < quarter; ++x)
                        block[start - half + (std::size_t{1} << j) + x] ^= block[start + x];
        };
        if (!undo) {
            group(half + quarter);
            group(half);
        } else {
            group(half);
            group(half + quarter);
        }
    }
}

template <bool undo> void DivideLevels(Word* f, int k) {
    const std::size_t n = std::size_t{1} << k;
    const auto level = [&](int at) {
        switch (at) {
        case 2: return DivideLevel<2, undo>(f, n);
        case 3: return DivideLevel<3, undo>(f, n);
        case 4: return DivideLevel<4, undo>(f, n);
        case 5: return DivideLevel<5, undo>(f, n);
        case 6: return DivideLevel<6, undo>(f, n);
        case 7: return DivideLevel<7, undo>(f, n);
        case 8: return DivideLevel<8, undo>(f, n);
        case 9: return DivideLevel<9, undo>(f, n);
        case 10: return DivideLevel<10, undo>(f, n);
        case 11: return DivideLevel<11, undo>(f, n);
        case 12: return DivideLevel<12, undo>(f, n);
        default:
            for (std::size_t start = 0; start < n; start += std::size_t{1} << at) DivideStep(f + start, at, undo);
        }
    };
    if (!undo)
        for (int at = k; at >= 2; --at) level(at);
    else
        for (int at = 2; at <= k; ++at) level(at);
}

// Monomial coefficients to those on the products of the s_i, and back.
void ToNovel(Word* f, int k, unsigned threads) {
    if (k < 2) return;
    if (k > kInCache) {
        DivideStep(f, k, false, threads);
        InParallel(std::min(threads, 2u), [&](unsigned i) {
            for (unsigned h = i; h < 2; h += std::min(threads, 2u))
                ToNovel(f + h * (std::size_t{1} << (k - 1)), k - 1, HalfOf(threads, h));
        });
        return;
    }
    DivideLevels<false>(f, k);
}

void FromNovel(Word* f, int k, unsigned threads) {
    if (k < 2) return;
    if (k > kInCache) {
        InParallel(std::min(threads, 2u), [&](unsigned i) {
            for (unsigned h = i; h < 2; h += std::min(threads, 2u))
                FromNovel(f + h * (std::size_t{1} << (k - 1)), k - 1, HalfOf(threads, h));
        });
        DivideStep(f, k, true, threads);
        return;
    }
    DivideLevels<true>(f, k);
}

// One level of the transform over the block of 2^(i+1) values at `base`:
// the lower half is the block's polynomial where s_i takes the value s,
// the upper where it takes s + 1.
template <class Ops> void Butterfly(Word* __restrict lo, Word* __restrict hi, std::size_t n, Word s) {
    if (s == 0) return XorInto(hi, lo, n);
    for (std::size_t j = 0; j < n; ++j) {
        lo[j] ^= FieldMul<Ops>(s, hi[j]);
        hi[j] ^= lo[j];
    }
}

template <class Ops> void ButterflyBack(Word* __restrict lo, Word* __restrict hi, std::size_t n, Word s) {
    XorInto(hi, lo, n);
    if (s == 0) return;
    for (std::size_t j = 0; j < n; ++j) lo[j] ^= FieldMul<Ops>(s, hi[j]);
}

// A block's butterflies, shared out among threads.
template <class Ops, bool back> void Butterflies(Word* f, std::size_t half, Word s, unsigned threads) {
    InParallel(threads, [&](unsigned i) {
        const auto [from, to] = Share(half, threads, i);
        if (back) ButterflyBack<Ops>(f + from, f + half + from, to - from, s);
        else Butterfly<Ops>(f + from, f + half + from, to - from, s);
    });
}

// The values at points base..base + 2^k - 1 of the block at f + base.
template <class Ops>
void Evaluate(Word* f, std::size_t base, int k, const Points& points, unsigned threads) {
    if (k == 0) return;
    if (k > kInCache) {
        const std::size_t half = std::size_t{1} << (k - 1);
        Butterflies<Ops, false>(f + base, half, points(base >> (k - 1)), threads);
        InParallel(std::min(threads, 2u), [&](unsigned i) {
            for (unsigned h = i; h < 2; h += std::min(threads, 2u))
                Evaluate<Ops>(f, base + h * half, k - 1, points, HalfOf(threads, h));
        });
        return;
    }
    for (int i = k - 1; i >= 0; --i) {
        const std::size_t half = std::size_t{1} << i;
        for (std::size_t at = base; at < base + (std::size_t{1} << k); at += 2 * half)
            Butterfly<Ops>(f + at, f + at + half, half, points(at >> i));
    }
}

template <class Ops>
void Interpolate(Word* f, std::size_t base, int k, const Points& points, unsigned threads) {
    if (k == 0) return;
    if (k > kInCache) {
        const std::size_t half = std::size_t{1} << (k - 1);
        InParallel(std::min(threads, 2u), [&](unsigned i) {
            for (unsigned h = i; h < 2; h += std::min(threads, 2u))
                Interpolate<Ops>(f, base + h * half, k - 1, points, HalfOf(threads, h));
        });
        Butterflies<Ops, true>(f + base, half, points(base >> (k - 1)), threads);
        return;
    }
    for (int i = 0; i < k; ++i) {
        const std::size_t half = std::size_t{1} << i;
        for (std::size_t at = base; at < base + (std::size_t{1} << k); at += 2 * half)
            ButterflyBack<Ops>(f + at, f + at + half, half, points(at >> i));
    }
}

inline Word Piece(const Word* a, std::size_t i) { return (a[i >> 1] >> (32 * (i & 1))) & 0xffffffffu; }

// The operand's 32-bit pieces, then zeros, in n words.
inline void Spread(Word* f, const Word* a, std::size_t na, std::size_t n) {
    for (std::size_t i = 0; i < na; ++i) {
        f[2 * i] = a[i] & 0xffffffffu;
        f[2 * i + 1] = a[i] >> 32;
    }
    std::fill(f + 2 * na, f + n, Word{0});
}

// c = a·b through the FFT; false where the product is too long for it.
template <class Ops>
bool FftProduct(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads) {
    const std::size_t la = 2 * na, lb = 2 * nb, length = la + lb - 1; // pieces
    int k = static_cast<int>(std::bit_width(length - 1));
    std::size_t n = std::size_t{1} << k, top = 0;
    {
        // A little past a power of two: that many points, and the pieces
        // past them directly (about top²/2 piece products).
        const std::size_t lower = n / 2, over = length - lower;
        if (la <= lower && lb <= lower && over <= lower / 4 &&
            over * over <= 2 * static_cast<std::size_t>(k) * lower) {
            n = lower;
            --k;
            top = over;
        }
    }
    if (k > kBasisSize) return false;
    // Threads only where each has blocks of some size to itself.
    const std::unique_ptr<Word[]> fa(new Word[n]);
    const bool square = a == b && na == nb;
    std::unique_ptr<Word[]> fb(square ? nullptr : new Word[n]);
    const Points points;
    // The two operands' values at once where there are threads for it;
    // within one transform, threads only where each has blocks of some size
    // to itself.
    const bool both = !square && threads >= 2 && k >= 12;
    const unsigned each = both ? threads / 2 : threads;
    const unsigned within = std::max(1u, std::min(each, k > kInCache + 4 ? 1u << (k - kInCache - 4) : 1u));
    const auto values = [&](Word* f, const Word* p, std::size_t np) {
        Spread(f, p, np, n);
        ToNovel(f, k, within);
        Evaluate<Ops>(f, 0, k, points, within);
    };
    if (both) {
        InParallel(2, [&](unsigned i) { i == 0 ? values(fa.get(), a, na) : values(fb.get(), b, nb); });
    } else {
        values(fa.get(), a, na);
        if (!square) values(fb.get(), b, nb);
    }
    threads = std::max(1u, std::min(threads, k > kInCache + 4 ? 1u << (k - kInCache - 4) : 1u));
    const Word* other = square ? fa.get() : fb.get();
    InParallel(threads, [&](unsigned part) {
        const auto [from, to] = Share(n, threads, part);
        for (std::size_t i = from; i < to; ++i) fa[i] = FieldMul<Ops>(fa[i], other[i]);
    });
    Interpolate<Ops>(fa.get(), 0, k, points, threads);
    FromNovel(fa.get(), k, threads);
    // fa now holds the product modulo s_k. The pieces q from n up are the
    // quotient by s_k; adding q·(s_k - x^n) back gives the lower ones.
    std::vector<Word> q(top);
    InParallel(top ? threads : 1u, [&](unsigned part) {
        const auto [from, to] = Share(top, threads, part);
        for (std::size_t t = from; t < to; ++t) {
            const std::size_t at = n + t;
            Word sum = 0;
            for (std::size_t i = at - (lb - 1); i < la; ++i) {
                Word lo, hi;
                Ops::Mul(Piece(a, i), Piece(b, at - i), lo, hi);
                sum ^= lo;
            }
            q[t] = sum;
        }
    });
    if (top)
        for (unsigned j = 0; j < static_cast<unsigned>(k); ++j)
            if ((j & static_cast<unsigned>(k)) == j) XorInto(fa.get() + (std::size_t{1} << j), q.data(), top);
    const std::size_t words = na + nb;
    std::fill(c, c + words, Word{0});
    for (std::size_t i = 0; i < length; ++i) {
        const Word v = i < n ? fa[i] : q[i - n];
        const std::size_t w = i >> 1;
        if ((i & 1) == 0) {
            c[w] ^= v;
        } else {
            c[w] ^= v << 32;
            if (w + 1 < words) c[w + 1] ^= v >> 32;
        }
    }
    return true;
}

// c = a·b over na + nb words; c overlapping neither.
// Large products on up to `threads` threads.
template <class Ops>
void Multiply(Word* c, const Word* a, std::size_t na, const Word* b, std::size_t nb, unsigned threads) {
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb == 0) {
        std::fill(c, c + na, Word{0});
        return;
    }
    if (nb >= kFftWords && FftProduct<Ops>(c, a, na, b, nb, threads)) return;
    const std::size_t scratchWords = 16 * nb + 64;
    if (scratchWords <= 1024) {
        Word scratch[1024];
        return Karatsuba<Ops>(c, a, na, b, nb, scratch);
    }
    std::vector<Word> scratch(scratchWords);
    Karatsuba<Ops>(c, a, na, b, nb, scratch.data());
}

} // namespace
} // namespace vellomar::identify::gf2x
