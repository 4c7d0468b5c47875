#pragma once

#include <cstdint>
#include <optional>

namespace vellomar {

// Width of one unit in bytes: how the file is read ("Read AS") and how wide
// the shown sum is ("Add AS"). The enumerator values are the byte counts.
enum class UnitWidth : unsigned { One = 1, Two = 2, Four = 4 };

constexpr unsigned UnitBytes(UnitWidth width) { return static_cast<unsigned>(width); }

// Hexadecimal digits a full unit of this width needs: 2, 4 or 8.
constexpr int UnitDigits(UnitWidth width) { return 2 * static_cast<int>(width); }

// 1, 2 or 4 give the width; anything else gives nothing.
constexpr std::optional<UnitWidth> UnitWidthFromBytes(unsigned bytes) {
    switch (bytes) {
    case 1: return UnitWidth::One;
    case 2: return UnitWidth::Two;
    case 4: return UnitWidth::Four;
    default: return std::nullopt;
    }
}

} // namespace vellomar
