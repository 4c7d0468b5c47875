#pragma once

// Arithmetic modulo the running sums' moduli, shared by the families that
// keep two running sums (Fletcher-16, Fletcher-32, Adler-32).

#include "vellomar/Kernels.h"

#include <cstdint>

namespace vellomar {

inline std::uint32_t AddMod(std::uint64_t a, std::uint64_t b, std::uint32_t modulus) {
    return static_cast<std::uint32_t>((a % modulus + b % modulus) % modulus);
}

inline std::uint32_t MulMod(std::uint64_t a, std::uint64_t b, std::uint32_t modulus) {
    return static_cast<std::uint32_t>((a % modulus) * (b % modulus) % modulus);
}

inline std::uint32_t SubMod(std::uint64_t a, std::uint64_t b, std::uint32_t modulus) {
    return static_cast<std::uint32_t>((a % modulus + modulus - b % modulus) % modulus);
}

// Sums over bytes (Fletcher-16, Adler-32): B's bytes each add to Sum2 once
// more for every byte of B after them, which B's own Sum2 holds, and A's
// Sum1 once per byte of B.
inline RunningSums CombineByteSums(const RunningSums& a, const RunningSums& b, std::uint64_t bLength,
                                   std::uint32_t modulus) {
    return {AddMod(a.Sum1, b.Sum1, modulus), AddMod(AddMod(a.Sum2, b.Sum2, modulus), MulMod(bLength, a.Sum1, modulus), modulus),
            0};
}

} // namespace vellomar
