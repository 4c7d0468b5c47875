#pragma once

#include "vellomar/UnitWidth.h"

#include <cstdint>
#include <optional>

namespace vellomar {

// One unit the pass read: where it lies and its value as summed (in the
// pass's byte order, with excluded bytes as the fill byte).
struct UnitRead {
    std::uint64_t Offset = 0;
    std::uint64_t Value = 0;
    friend bool operator==(const UnitRead&, const UnitRead&) = default;
};

// What one pass found, as numbers; ResultLines.h turns them into the lines
// people read.
struct ChecksumReport {
    std::uint64_t Start = 0;  // the range's first offset, as asked
    std::uint64_t Length = 0; // the range's size once clipped to the end of the source
    UnitWidth Read = UnitWidth::One;
    std::uint64_t Units = 0;       // whole units read
    std::optional<UnitRead> First; // both empty when no unit was read
    std::optional<UnitRead> Last;
    std::uint64_t Sum = 0; // every unit added, modulo 2^64
    // For an algorithm other than the sum: its value, shown with this many
    // hexadecimal digits; Sum is then 0.
    std::optional<std::uint64_t> Value;
    int ValueDigits = 0;
    friend bool operator==(const ChecksumReport&, const ChecksumReport&) = default;
};

} // namespace vellomar
