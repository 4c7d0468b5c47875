// The product of binary polynomials behind the search for CRCs of any
// width: each path (PCLMULQDQ, plain shifts) against a bit-by-bit product
// on small and middle sizes, and on the sizes where the FFT takes over
// against the same product put together from parts below that size and
// against the operands' remainders modulo a few fixed polynomials.

#include "identify/Gf2xProduct.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

extern "C" int gf2x_mul(unsigned long* c, const unsigned long* a, unsigned long na, const unsigned long* b,
                        unsigned long nb);

namespace vellomar::identify::gf2x {
namespace {

using Words = std::vector<Word>;
using ProductFn = void (*)(Word*, const Word*, std::size_t, const Word*, std::size_t, unsigned);

Words Random(std::size_t n, std::mt19937_64& random) {
    Words w(n);
    for (Word& x : w) x = random();
    return w;
}

// Bit by bit: b shifted to every set bit of a.
Words BitwiseProduct(const Words& a, const Words& b) {
    Words c(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int bit = 0; bit < 64; ++bit) {
            if (!((a[i] >> bit) & 1)) continue;
            for (std::size_t j = 0; j < b.size(); ++j) {
                c[i + j] ^= b[j] << bit;
                if (bit) c[i + j + 1] ^= b[j] >> (64 - bit);
            }
        }
    return c;
}

Words Product(ProductFn product, const Words& a, const Words& b, unsigned threads = 1) {
    Words c(a.size() + b.size(), ~Word{0}); // every word must be written
    product(c.data(), a.data(), a.size(), b.data(), b.size(), threads);
    return c;
}

// p modulo x^64 + low (low of degree below 8), by Horner's rule over words.
Word Remainder(const Words& p, Word low) {
    const auto timesLow = [&](Word r, Word& hi) {
        Word lo = 0;
        hi = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((low >> bit) & 1) {
                lo ^= r << bit;
                if (bit) hi ^= r >> (64 - bit);
            }
        return lo;
    };
    Word r = 0;
    for (std::size_t i = p.size(); i-- > 0;) {
        // r·x^64 + p_i, with x^64 = low.
        Word hi, hi2;
        const Word lo = timesLow(r, hi);
        r = p[i] ^ lo ^ timesLow(hi, hi2);
    }
    return r;
}

Word MulMod(Word a, Word b, Word low) { return Remainder(BitwiseProduct({a}, {b}), low); }

struct Path {
    const char* Name;
    ProductFn Fn;
};

std::vector<Path> Paths() {
    std::vector<Path> paths{{"portable", &PortableProduct}};
    if (ClmulAvailable()) paths.push_back({"pclmul", &ClmulProduct});
    return paths;
}

TEST(Gf2xProduct, SmallAndMiddleSizesMatchTheBitwiseProduct) {
    // Single words, both sides of the schoolbook/Karatsuba threshold,
    // unbalanced operands (a in pieces as long as b), odd splits.
    const std::pair<std::size_t, std::size_t> sizes[] = {
        {1, 1},   {2, 1},   {1, 3},   {3, 3},   {11, 11}, {11, 12}, {12, 12},  {13, 12},  {12, 25},
        {23, 24}, {24, 24}, {25, 31}, {47, 13}, {13, 97}, {64, 64}, {100, 51}, {129, 77}, {300, 299}};
    std::mt19937_64 random(31);
    for (const Path& path : Paths())
        for (const auto& [na, nb] : sizes) {
            const Words a = Random(na, random), b = Random(nb, random);
            EXPECT_EQ(Product(path.Fn, a, b), BitwiseProduct(a, b)) << path.Name << " " << na << "x" << nb;
        }
    // All ones: every carry of every word product set.
    for (const Path& path : Paths()) {
        const Words a(37, ~Word{0}), b(29, ~Word{0});
        EXPECT_EQ(Product(path.Fn, a, b), BitwiseProduct(a, b)) << path.Name;
    }
}

TEST(Gf2xProduct, LargeSizesMatchTheProductFromSmallerParts) {
    // a·b = a·b0 + x^(64h) a·b1 with b0 and b1 short enough for Karatsuba's
    // split; the sizes around the FFT's threshold, exactly a power of two of
    // pieces, a little past one (the top pieces apart), and unbalanced.
    const std::pair<std::size_t, std::size_t> sizes[] = {{1535, 1535}, {1536, 1536}, {2048, 2048}, {2049, 2048},
                                                         {2060, 2060}, {1600, 5000}, {9000, 1700}};
    std::mt19937_64 random(32);
    for (const Path& path : Paths())
        for (const auto& [na, nb] : sizes) {
            const Words a = Random(na, random), b = Random(nb, random);
            const std::size_t h = nb / 2;
            const Words b0(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(h)),
                b1(b.begin() + static_cast<std::ptrdiff_t>(h), b.end());
            Words expected = Product(path.Fn, a, b0);
            expected.resize(na + nb, 0);
            const Words high = Product(path.Fn, a, b1);
            for (std::size_t i = 0; i < high.size(); ++i) expected[h + i] ^= high[i];
            EXPECT_EQ(Product(path.Fn, a, b), expected) << path.Name << " " << na << "x" << nb;
        }
}

TEST(Gf2xProduct, LargeProductsAgreeWithRemainders) {
    // (a·b) mod g = (a mod g)(b mod g) mod g for several g of degree 64:
    // any fault in a large product shows in these but by a vanishing chance.
    const Word lows[] = {0x1b, 0x87, 0x2d};
    std::mt19937_64 random(33);
    for (const Path& path : Paths()) {
        const std::size_t n = path.Fn == &PortableProduct ? 6000 : 40000;
        for (const auto& [na, nb] : {std::pair{n, n}, std::pair{n + 17, n / 3}}) {
            const Words a = Random(na, random), b = Random(nb, random);
            const Words c = Product(path.Fn, a, b);
            for (const Word low : lows)
                EXPECT_EQ(Remainder(c, low), MulMod(Remainder(a, low), Remainder(b, low), low))
                    << path.Name << " " << na << "x" << nb << " mod x^64 + " << low;
            // Shared out among threads: the same product.
            EXPECT_EQ(Product(path.Fn, a, b, 3), c) << path.Name << " " << na << "x" << nb << " on 3 threads";
        }
    }
    // Both paths give the same large product.
    if (ClmulAvailable()) {
        const Words a = Random(5000, random), b = Random(4321, random);
        EXPECT_EQ(Product(&ClmulProduct, a, b), Product(&PortableProduct, a, b));
    }
}

TEST(Gf2xProduct, NtlEntryPointAllowsTheResultOverOperands) {
    std::mt19937_64 random(34);
    const Words a = Random(40, random), b = Random(30, random);
    const Words expected = BitwiseProduct(a, b);
    Words buffer(70, 0);
    std::copy(a.begin(), a.end(), buffer.begin());
    gf2x_mul(buffer.data(), buffer.data(), 40, b.data(), 30);
    EXPECT_EQ(buffer, expected);
    Words c(70);
    gf2x_mul(c.data(), a.data(), 40, b.data(), 30);
    EXPECT_EQ(c, expected);
}

} // namespace
} // namespace vellomar::identify::gf2x
