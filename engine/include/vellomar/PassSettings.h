#pragma once

#include "vellomar/ChecksumRange.h"
#include "vellomar/UnitWidth.h"

#include <cstddef>
#include <vector>

namespace vellomar {

// How a pass reads its range. The defaults read single bytes, little-endian,
// with nothing excluded.
struct PassSettings {
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little;
    // Every byte inside one of these reads as Fill, in its place, so units
    // keep their offsets; typically the checksum's own field. They may
    // overlap and reach past the range or the file.
    std::vector<ChecksumRange> Excluded;
    std::byte Fill{0};
};

} // namespace vellomar
