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

// The part of `range` that a source of `size` bytes holds: the same start,
// and a length that stops at the end of the source (0 for a start at or past
// it). Never wraps, however near 2^64 the range's end lies: a length of
// FFFFFFFFFFFFFFFF means "to the end".
constexpr ChecksumRange ClipRange(const ChecksumRange& range, std::uint64_t size) {
    const std::uint64_t room = range.Start < size ? size - range.Start : 0;
    return {range.Start, range.Length < room ? range.Length : room};
}

} // namespace vellomar
