#pragma once

#include "UnitWidth.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellomar {

// How the bytes of one unit make its value: little-endian, the byte at the
// lower offset least significant, or big-endian, most significant.
enum class ByteOrder { Little, Big };

// A span of bytes by its first offset and its size. Nothing here wraps: the
// end is Start + Length in 64 bits.
struct ByteRange {
    std::uint64_t Start = 0;
    std::uint64_t Length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// How a pass reads its range. The defaults read single bytes, little-endian,
// with nothing excluded.
struct PassSettings {
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little;
    // Every byte inside one of these reads as Fill, in its place, so units
    // keep their offsets; typically the checksum's own field. They may
    // overlap and reach past the range or the file.
    std::vector<ByteRange> Excluded;
    std::byte Fill{0};
};

// "little" or "big", as the command line and JSON spell them.
const char* ByteOrderName(ByteOrder order);

} // namespace vellomar
