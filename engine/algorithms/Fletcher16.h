/*
 * Plugs a byte-wise checksum into the engine: the kernel advances a pair of sums, and Combine
 * joins slices by modular arithmetic.
 */
#pragma once

// Fletcher-16: over bytes, two sums modulo 255; the value is Sum2 << 8 | Sum1.
// The running-sums kernel of the kernel table adds the bytes.

#include "algorithms/Family.h"
#include "algorithms/ModularSums.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellomar {

class Fletcher16 {
public:
    static constexpr std::string_view kName = "fletcher-16";
    static constexpr std::array<std::string_view, 0> kAliases{};
    static constexpr std::string_view kDescription = "Two sums of the bytes modulo 255";
    static constexpr unsigned kBits = 16;
    static constexpr bool kCommon = true;

    static constexpr bool kUnitsAsStored = false;
    using State = RunningSums;

    Fletcher16(const Algorithm&, UnitFeed) : kernel_(Kernels().RunningSums.Fletcher16) {}

    State Start() const { return {}; }
    void Update(State& sums, std::uint64_t, std::span<const std::byte> bytes) const {
        kernel_(sums, bytes.data(), bytes.size());
    }
    // Each byte of b adds a's Sum1 to Sum2 once more, so b's length matters and a's does not:
    // slices 01 and 02 give Sum2 = 1 + 1 * 1 + 2 = 4.
    State Combine(const State& a, std::uint64_t, const State& b, std::uint64_t bLength) const {
        return CombineByteSums(a, b, bLength, kFletcher16Modulus);
    }
    // Bytes 01 02 give Sum1 = 3 and Sum2 = 4, so the value is 0x0403.
    std::uint64_t Finish(const State& sums) const { return std::uint64_t{sums.Sum2} << 8 | sums.Sum1; }

private:
    RunningSumsKernel kernel_;
};

} // namespace vellomar
