#pragma once

// Polynomials over GF(2) of degree below 64, modulo a CRC's generator: the
// arithmetic that moves a register's effect across a run of bytes.

#include <cstdint>

namespace vellomar::identify {

inline std::uint64_t Reflect(std::uint64_t value, unsigned width) {
    std::uint64_t result = 0;
    for (unsigned i = 0; i < width; ++i, value >>= 1) result = result << 1 | (value & 1);
    return result;
}

// Modulo P = x^width + poly; elements are the width bits below x^width.
class Gf2Modulus {
public:
    Gf2Modulus(unsigned width, std::uint64_t poly)
        : width_(width), poly_(poly), mask_(width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1) {}

    std::uint64_t TimesX(std::uint64_t a) const {
        const bool top = (a >> (width_ - 1)) & 1;
        a = (a << 1) & mask_;
        return top ? a ^ poly_ : a;
    }
    std::uint64_t Mul(std::uint64_t a, std::uint64_t b) const {
        std::uint64_t r = 0;
        for (int i = static_cast<int>(width_) - 1; i >= 0; --i) {
            r = TimesX(r);
            if ((b >> i) & 1) r ^= a;
        }
        return r;
    }
    std::uint64_t Pow(std::uint64_t base, std::uint64_t exponent) const {
        std::uint64_t r = 1; // the polynomial 1
        while (exponent) {
            if (exponent & 1) r = Mul(r, base);
            base = Mul(base, base);
            exponent >>= 1;
        }
        return r & mask_;
    }
    // x^-1: with poly's x^0 term set, x * (x^(width-1) + poly / x) = x^width + poly + 1 = 1.
    std::uint64_t InverseX() const { return (std::uint64_t{1} << (width_ - 1)) | (poly_ >> 1); }
    std::uint64_t Mask() const { return mask_; }

private:
    unsigned width_;
    std::uint64_t poly_;
    std::uint64_t mask_;
};

} // namespace vellomar::identify
