#pragma once

#include "vellomar/ChecksumRange.h"
#include "vellomar/ChecksumReport.h"
#include "vellomar/PassSettings.h"
#include "vellomar/SourceFile.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace vellomar {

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

} // namespace vellomar
