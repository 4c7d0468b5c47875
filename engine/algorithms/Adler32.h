#pragma once

// Adler-32: over bytes, s1 from 1 and s2 from 0, modulo 65521; the value is
// s2 << 16 | s1. The running-sums kernel of the kernel table adds the bytes.

#include "algorithms/Family.h"
#include "algorithms/ModularSums.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellomar {

class Adler32 {
public:
    static constexpr std::string_view kName = "adler-32";
    static constexpr std::array<std::string_view, 0> kAliases{};
    static constexpr std::string_view kDescription = "Two sums of the bytes modulo 65521";
    static constexpr unsigned kBits = 32;
    static constexpr bool kCommon = true;

    static constexpr bool kUnitsAsStored = false;
    using State = RunningSums;

    Adler32(const Algorithm&, UnitFeed) : kernel_(Kernels().RunningSums.Adler32) {}

    State Start() const { return {1, 0, 0}; }
    void Update(State& sums, std::uint64_t, std::span<const std::byte> bytes) const {
        kernel_(sums, bytes.data(), bytes.size());
    }
    State Combine(const State& a, std::uint64_t, const State& b, std::uint64_t bLength) const {
        return CombineByteSums(a, b, bLength, kAdler32Modulus);
    }
    std::uint64_t Finish(const State& sums) const { return std::uint64_t{sums.Sum2} << 16 | sums.Sum1; }

private:
    RunningSumsKernel kernel_;
};

} // namespace vellomar
