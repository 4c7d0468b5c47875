#pragma once

#include "PassSettings.h"
#include "RangeEntry.h"
#include "SourceFile.h"
#include "UnitWidth.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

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
    friend bool operator==(const ChecksumReport&, const ChecksumReport&) = default;
};

// Called after each block with the bytes summed so far and the bytes the
// pass will sum in all (0 when the source is a stream of unknown length);
// returning false cancels the pass. Runs on the thread that runs the pass.
using PassProgress = std::function<bool(std::uint64_t bytesDone, std::uint64_t bytesTotal)>;

// The pass was cancelled through its progress callback; no report exists.
class PassCancelled : public std::runtime_error {
public:
    PassCancelled() : std::runtime_error("The calculation was cancelled.") {}
};

// Reads the range of `file` as consecutive units of the settings' width and
// byte order, with excluded bytes read as the fill byte, and sums them. The
// range is first clipped to the bytes the file holds now (for a stream, to
// where it ends); a trailing part that does not fill a unit is not read.
// Reads go in large blocks through one buffer of fixed size, so memory does
// not grow with the range. A failed read, or one that falls short of the
// clipped range (the file shrank), throws FileReadError: no partial result.
ChecksumReport RunChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                               const PassProgress& progress = {});

// Bytes asked of the source per read. A multiple of every unit width, so
// units never straddle two blocks; small enough to stay in L2 between copy
// and sum.
inline constexpr std::size_t kPassBlockBytes = 256 * 1024;

} // namespace vellomar
