#pragma once

// What the tests of vellomar-sum share: the command run in this process
// (RunTool) or as the built program (Run, Spawn), temporary folders and
// in-memory sources, named in the command line's namespace.

#include "MemorySource.h"
#include "RunCli.h"
#include "RunTool.h"
#include "SpawnProgram.h"
#include "TempDir.h"

namespace vellomar::cli {

using vellomar::testing::Bytes;
using vellomar::testing::MemorySource;
using vellomar::testing::Outcome;
using vellomar::testing::Run;
using vellomar::testing::RunTool;
using vellomar::testing::Spawn;
using vellomar::testing::TempDir;

} // namespace vellomar::cli
