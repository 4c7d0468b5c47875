#pragma once

#include "RangeEntry.h"
#include "SourceFile.h"
#include "UnitWidth.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vellomar {

// What one pass found: the range line ("Start from [...]=..." naming the
// first and last unit read) and the sum of every unit in three widths.
struct ChecksumReport {
    std::string RangeLine;
    std::uint8_t Sum8 = 0;
    std::uint16_t Sum16 = 0;
    std::uint32_t Sum32 = 0;
};

// Called after each block with the bytes summed so far and the bytes the
// pass will sum in all; returning false cancels the pass. Runs on the
// thread that runs the pass.
using PassProgress = std::function<bool(std::uint64_t bytesDone, std::uint64_t bytesTotal)>;

// The pass was cancelled through its progress callback; no report exists.
class PassCancelled : public std::runtime_error {
public:
    PassCancelled() : std::runtime_error("The calculation was cancelled.") {}
};

// Reads the range of `file` as consecutive little-endian units of `width`
// and sums them. The range is first clipped to the bytes the file holds now;
// a trailing part of 1 to 3 bytes that does not fill a unit is not read.
// Reads go in large blocks through one buffer of fixed size, so memory does
// not grow with the range. A failed read, or one that falls short of the
// clipped range (the file shrank), throws FileReadError: no partial result.
ChecksumReport RunChecksumPass(SourceFile& file, const ChecksumRange& range, UnitWidth width,
                               const PassProgress& progress = {});

// The sum as shown: Sum8 in 2 digits, Sum16 in 4 or Sum32 in 8.
std::string SumLine(const ChecksumReport& report, UnitWidth addWidth);

// Bytes asked of the source per read. A multiple of 4, so units never
// straddle two blocks; small enough to stay in L2 between copy and sum.
inline constexpr std::size_t kPassBlockBytes = 256 * 1024;

} // namespace vellomar
