#pragma once

#include "PassSettings.h"
#include "UnitWidth.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomar {

// Sum, modulo 2^64, of `units` consecutive units of the given width and byte
// order starting at `data` (no alignment needed). Narrower sums are the low
// bits of this one, so it is the only sum a pass accumulates.
using BlockSumKernel = std::uint64_t (*)(const std::byte* data, std::size_t units, UnitWidth width,
                                         ByteOrder order);

struct NamedBlockSumKernel {
    const char* Name;
    BlockSumKernel Kernel;
};

// The fastest kernel this CPU runs, chosen once.
std::uint64_t SumUnits(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order);

// Every kernel this CPU can run, portable first; for tests and benchmarks,
// which must show that each one gives the same sums.
std::span<const NamedBlockSumKernel> AvailableBlockSumKernels();

// The plain loop every other kernel must agree with.
std::uint64_t SumUnitsPortable(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order);

// The value of the one unit at `data`.
std::uint64_t LoadUnit(const std::byte* data, UnitWidth width, ByteOrder order);

} // namespace vellomar
