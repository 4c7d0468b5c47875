#pragma once

#include <cstdint>

namespace vellomar {

// A span of bytes by its first offset and its size: the range of one pass,
// or a range excluded from it. Both values are true 64-bit quantities and
// nothing here wraps: the end is Start + Length, so a range can name offsets
// past 4 GiB.
struct ChecksumRange {
    std::uint64_t Start = 0;
    std::uint64_t Length = 0;
    friend bool operator==(const ChecksumRange&, const ChecksumRange&) = default;
};

} // namespace vellomar
