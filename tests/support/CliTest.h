#pragma once

// What the tests of vellomar-sum share: the command run in this process
// (RunTool) or as the built program (Run, Spawn), temporary folders and
// in-memory sources, named in the command line's namespace.

#include "MemorySource.h"
#include "RunCli.h"
#include "RunTool.h"
#include "SpawnProgram.h"
#include "TempDir.h"

#include <string>

namespace vellomar::cli {

// The rule an "Input error!" names after the option and its text: that of
// offsets and lengths, of --exclude, of --fill and of --expect.
inline const std::string kRule = ": hexadecimal digits only (0–9, A–F), at most 16 digits.";
inline const std::string kExcludeRule =
    ": START-END or START+LENGTH, each hexadecimal digits only (0–9, A–F), at most 16 digits.";
inline const std::string kFillRule = ": hexadecimal digits only (0–9, A–F), 00 to FF.";
inline const std::string kExpectRule = ": hexadecimal digits only (0–9, A–F).";

// What vellomar-sum says on standard error of a range asked past the data
// and clipped there: the data's last byte and the range's asked last byte.
inline std::string ClipWarning(const std::string& file, const std::string& dataLast, const std::string& askedLast) {
    return "vellomar-sum: " + file + ": the range is clipped to the data, which ends at " + dataLast + ", not " +
           askedLast + "; --pad reads the rest as the fill byte\n";
}

using vellomar::testing::Bytes;
using vellomar::testing::MemorySource;
using vellomar::testing::Outcome;
using vellomar::testing::Run;
using vellomar::testing::RunTool;
using vellomar::testing::Spawn;
using vellomar::testing::TempDir;

} // namespace vellomar::cli
