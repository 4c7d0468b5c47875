#pragma once

#include "UnitWidth.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomar {

// Sum, modulo 2^32, of `units` consecutive little-endian units of the given
// width starting at `data` (no alignment needed). The 8- and 16-bit sums are
// the low bits of this one, so it is the only sum a pass accumulates.
using BlockSumKernel = std::uint32_t (*)(const std::byte* data, std::size_t units, UnitWidth width);

struct NamedBlockSumKernel {
    const char* Name;
    BlockSumKernel Kernel;
};

// The fastest kernel this CPU runs, chosen once.
std::uint32_t SumUnits(const std::byte* data, std::size_t units, UnitWidth width);

// Every kernel this CPU can run, portable first; for tests and benchmarks,
// which must show that each one gives the same sums.
std::span<const NamedBlockSumKernel> AvailableBlockSumKernels();

// The plain loop every other kernel must agree with.
std::uint32_t SumUnitsPortable(const std::byte* data, std::size_t units, UnitWidth width);

} // namespace vellomar
