#pragma once

// The additive sum: the units of the pass at its read width and byte order
// added modulo 2^64; the pass cuts that to its add width and form. The
// block-sum kernel adds the units straight from the pass's block, in their
// stored order, so the sum costs what it did before it was a family: one
// kernel call a block and no reordering. Slices add in any order.

#include "algorithms/Family.h"
#include "vellomar/Kernels.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellomar {

class AdditiveSum {
public:
    static constexpr std::string_view kName = "sum";
    static constexpr std::array<std::string_view, 0> kAliases{};
    static constexpr std::string_view kDescription = "The sum of the units, at the add width";
    static constexpr unsigned kBits = 0;
    static constexpr bool kCommon = true;
    // Any field of a sum's width holds one.
    static bool Fits(const Algorithm&, unsigned fieldBytes) { return UnitWidthFromBytes(fieldBytes).has_value(); }

    static constexpr bool kUnitsAsStored = true;
    using State = std::uint64_t;

    AdditiveSum(const Algorithm&, UnitFeed feed) : feed_(feed), kernel_(Kernels().BlockSum.Kernel) {}

    State Start() const { return 0; }
    void Update(State& sum, std::uint64_t, std::span<const std::byte> bytes) const {
        sum += kernel_(bytes.data(), bytes.size() / UnitBytes(feed_.Read), feed_.Read, feed_.Order);
    }
    State Combine(const State& a, std::uint64_t, const State& b, std::uint64_t) const { return a + b; }
    std::uint64_t Finish(const State& sum) const { return sum; }

private:
    UnitFeed feed_;
    BlockSumKernel kernel_;
};

} // namespace vellomar
