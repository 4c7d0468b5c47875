#pragma once

// What the single and the parallel pass share and nothing else needs: the
// block size and buffer, excluded bytes laid over a block, the clipping rule,
// the words for a file that shrank, and the single pass with its size
// already asked.

#include "algorithms/ChecksumEngine.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/ChecksumRange.h"
#include "vellomar/PassSettings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vellomar {

class ThreadBudget;

// Bytes asked of the source per read, and so how often progress is told. A
// multiple of every unit width, so units never straddle two blocks; small
// enough to stay in L2 between copy and sum. The fuzz targets' build
// (VELLOMAR_SMALL_BUFFERS) takes 4 KiB, so that inputs of a few KiB cross
// several blocks.
#ifdef VELLOMAR_SMALL_BUFFERS
inline constexpr std::size_t kPassBlockBytes = 4 * 1024;
#else
inline constexpr std::size_t kPassBlockBytes = 256 * 1024;
#endif

namespace detail {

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

// The bytes of `range` that a source of `size` bytes holds: nothing past its
// end is ever summed.
constexpr std::uint64_t ClippedLength(const ChecksumRange& range, std::uint64_t size) {
    return ClipRange(range, size).Length;
}

// RunChecksumPass with the source's size already asked at the start of the
// pass (nothing for a stream), so that a caller that needed it first (the
// parallel pass, to choose its workers) does not ask the source twice.
ChecksumReport RunSinglePass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                             std::optional<std::uint64_t> size, const PassProgress& progress);

// RunParallelChecksumPass with slices of `sliceBytes` (a multiple of 8), so
// that tests and fuzzing can cut small ranges into many slices. With
// `budget`, as its overload that shares one, `workers` (0: as many as pay)
// being the most it borrows up to.
ChecksumReport RunSlicedChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                     unsigned workers, std::uint64_t sliceBytes, const PassProgress& progress,
                                     ThreadBudget* budget = nullptr);

// What a pass computes over its blocks: the algorithm's family, fed the
// pass's units. Made once per pass; the workers of a parallel pass share it
// (the algorithm's tables are read-only). The additive sum is a family like
// the others here: its Update is the block-sum kernel over the block as
// read, so it costs one kernel call a block as it always did.
class PassDigest {
public:
    explicit PassDigest(const PassSettings& settings);

    // Adds one block of whole units, excluded bytes already filled, to
    // `state`. A family other than the sum is fed each unit most
    // significant byte first, so the block's bytes may be reordered: read
    // the first and last units before.
    void Add(std::byte* block, std::size_t bytes, ChecksumState& state) const;

    // The state before a range, before a slice combined later, and two
    // states put together in order (see ChecksumEngine).
    ChecksumState Start() const { return engine_.Start(); }
    ChecksumState StartZero() const { return engine_.StartZero(); }
    ChecksumState Combine(const ChecksumState& before, const ChecksumState& after) const {
        return engine_.Combine(before, after);
    }

    // Puts the result into the report: the sum, or the value and its digits.
    void Finish(ChecksumReport& report, const ChecksumState& state) const;

private:
    UnitWidth width_;
    ChecksumEngine engine_;
    bool additive_;
    bool reorder_; // units reach the family most significant byte first
    int digits_;
};

// The excluded ranges that touch [begin, end), clipped, sorted and merged,
// ready to overwrite any block of the range with the fill byte. Read-only
// once made, so threads share one.
class ExcludedSpans {
public:
    ExcludedSpans(const std::vector<ChecksumRange>& excluded, std::uint64_t begin, std::uint64_t end, std::byte fill);

    // Overwrites the excluded bytes of a block that holds `bytes` bytes from
    // `offset` on.
    void Apply(std::byte* block, std::uint64_t offset, std::size_t bytes) const;

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans_; // [first, last)
    std::byte fill_;
};

} // namespace detail

} // namespace vellomar
