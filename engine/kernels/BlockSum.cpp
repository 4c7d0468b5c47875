#include "kernels/BlockSum.h"

#include <bit>
#include <cstring>

namespace vellomar {

std::uint64_t LoadUnit(const std::byte* data, UnitWidth width, ByteOrder order) {
    const unsigned bytes = UnitBytes(width);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = 8 * (order == ByteOrder::Little ? i : bytes - 1 - i);
        value |= std::uint64_t(data[i]) << shift;
    }
    return value;
}

namespace {

// The portable loop for one width and order. A unit is copied into a
// native integer and swapped when its order is not the machine's, which
// compilers turn into a load (and a bswap).
template <typename Unit, bool Big>
std::uint64_t SumPortable(const std::byte* data, std::size_t units) {
    constexpr bool kSwap = Big == (std::endian::native == std::endian::little);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < units; ++i) {
        Unit value;
        std::memcpy(&value, data + i * sizeof(Unit), sizeof(Unit));
        if constexpr (kSwap && sizeof(Unit) == 2) value = __builtin_bswap16(value);
        if constexpr (kSwap && sizeof(Unit) == 4) value = __builtin_bswap32(value);
        if constexpr (kSwap && sizeof(Unit) == 8) value = __builtin_bswap64(value);
        sum += value;
    }
    return sum;
}

} // namespace

std::uint64_t SumUnitsPortable(const std::byte* data, std::size_t units, UnitWidth width, ByteOrder order) {
    const bool big = order == ByteOrder::Big;
    switch (width) {
    case UnitWidth::One: return SumPortable<std::uint8_t, false>(data, units);
    case UnitWidth::Two: return big ? SumPortable<std::uint16_t, true>(data, units) : SumPortable<std::uint16_t, false>(data, units);
    case UnitWidth::Four: return big ? SumPortable<std::uint32_t, true>(data, units) : SumPortable<std::uint32_t, false>(data, units);
    case UnitWidth::Eight: break;
    }
    return big ? SumPortable<std::uint64_t, true>(data, units) : SumPortable<std::uint64_t, false>(data, units);
}

} // namespace vellomar
