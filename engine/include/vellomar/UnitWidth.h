#pragma once

#include <cstdint>
#include <optional>

namespace vellomar {

// Width of one unit in bytes: how the file is read ("Read AS") and how wide
// the shown sum is ("Add AS"). The enumerator values are the byte counts.
enum class UnitWidth : unsigned { One = 1, Two = 2, Four = 4, Eight = 8 };

constexpr unsigned UnitBytes(UnitWidth width) { return static_cast<unsigned>(width); }

// Hexadecimal digits a full unit of this width needs: 2, 4, 8 or 16.
constexpr int UnitDigits(UnitWidth width) { return 2 * static_cast<int>(width); }

// The values a unit of this width can hold, as a mask: FF, FFFF, ...
constexpr std::uint64_t UnitMask(UnitWidth width) {
    return width == UnitWidth::Eight ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * UnitBytes(width))) - 1;
}

// How the bytes of one unit make its value: little-endian, the byte at the
// lower offset least significant, or big-endian, most significant.
enum class ByteOrder { Little, Big };

// "little" or "big", as the command line and JSON spell them.
constexpr const char* ByteOrderName(ByteOrder order) { return order == ByteOrder::Big ? "big" : "little"; }

// 1, 2, 4 or 8 give the width; anything else gives nothing.
constexpr std::optional<UnitWidth> UnitWidthFromBytes(unsigned bytes) {
    switch (bytes) {
    case 1: return UnitWidth::One;
    case 2: return UnitWidth::Two;
    case 4: return UnitWidth::Four;
    case 8: return UnitWidth::Eight;
    default: return std::nullopt;
    }
}

} // namespace vellomar
