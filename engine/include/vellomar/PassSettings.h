#pragma once

#include "vellomar/Algorithm.h"
#include "vellomar/ChecksumRange.h"
#include "vellomar/UnitWidth.h"

#include <cstddef>
#include <vector>

namespace vellomar {

// How a pass reads its range and what it computes. The defaults read single
// bytes, little-endian, with nothing excluded, and add them up.
struct PassSettings {
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little;
    // Every byte inside one of these reads as Fill, in its place, so units
    // keep their offsets; typically the checksum's own field. They may
    // overlap and reach past the range or the file.
    std::vector<ChecksumRange> Excluded;
    std::byte Fill{0};
    // The additive sum of the units, or another checksum of the same units,
    // each unit fed most significant byte first (as a word is fed to a
    // hardware CRC unit): with one-byte units, the plain byte stream.
    Algorithm Algo;
};

} // namespace vellomar
