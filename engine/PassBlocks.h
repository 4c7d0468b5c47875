#pragma once

// What the single and the parallel pass share: the block buffer, excluded
// bytes laid over a block, and the words for a file that shrank.

#include "PassSettings.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vellomar::detail {

// One pass block, aligned for the vector kernels. Each thread keeps the
// last one it let go of for its next pass, so a thread summing file after
// file allocates (and faults in) its buffer once, not once a file.
class BlockBuffer {
public:
    BlockBuffer();
    ~BlockBuffer();
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    std::byte* get() const { return block_; }

private:
    std::byte* block_;
};

inline constexpr const char* kShrankText =
    "The file ended before the range did; it may have shrunk during the calculation";

// The excluded ranges that touch [begin, end), clipped, sorted and merged,
// ready to overwrite any block of the range with the fill byte. Read-only
// once made, so threads share one.
class ExcludedSpans {
public:
    ExcludedSpans(const std::vector<ByteRange>& excluded, std::uint64_t begin, std::uint64_t end, std::byte fill);

    // Overwrites the excluded bytes of a block that holds `bytes` bytes from
    // `offset` on.
    void Apply(std::byte* block, std::uint64_t offset, std::size_t bytes) const;

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans_; // [first, last)
    std::byte fill_;
};

} // namespace vellomar::detail
