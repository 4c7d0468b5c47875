#pragma once

#include "vellomar/ChecksumPass.h"
#include "CommandLine.h"
#include "vellomar/SourceFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vellomar::cli {

// Opens a FILE named on the command line or in a check list.
using SourceOpener = std::function<std::unique_ptr<SourceFile>(const std::string& path)>;

// One file's pass as the command asked for it: its report, or the message
// of what stopped it, its kind (the engine error's KindName; "inverted-range"
// for a range that ends below the image, "internal" for any other fault) and
// errno (0 when none), and the exit status that calls for; and how the file
// was read (for --input auto, the format found).
struct FileSum {
    std::optional<ChecksumReport> Report;
    std::string Error;
    std::string ErrorKind;
    int ErrorErrno = 0;
    int Status = 0;
    InputKind Input = InputKind::Binary;
};

// Opens `path` with `open`, reads it as the command's --input says, and runs
// the pass over the command's range with `workers` as
// RunParallelChecksumPass takes it (0: as many as pay). Never throws for a
// file: whatever stops its pass is the result's Error.
FileSum SumFile(const std::string& path, const CommandLine& line, const SourceOpener& open, unsigned workers);

} // namespace vellomar::cli
