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

using vellomar::testing::Bytes;
using vellomar::testing::MemorySource;
using vellomar::testing::Outcome;
using vellomar::testing::Run;
using vellomar::testing::RunTool;
using vellomar::testing::Spawn;
using vellomar::testing::TempDir;

} // namespace vellomar::cli
