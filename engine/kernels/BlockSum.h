#pragma once

#include "vellomar/Kernels.h"
#include "vellomar/UnitWidth.h"

#include <cstddef>
#include <cstdint>

namespace vellomar {

// The plain loop every other kernel must agree with.
std::uint64_t SumUnitsPortable(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order);

#ifdef __x86_64__
std::uint64_t SumUnitsSse2(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order);
std::uint64_t SumUnitsAvx2(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order);
#endif

// The value of the one unit at `data`.
std::uint64_t LoadUnit(const std::byte* data, UnitWidth width, ByteOrder order);

} // namespace vellomar
