#pragma once

#include "ExitCodes.h"
#include "vellomar/SourceFile.h"
#include "SumFile.h"

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace vellomar::cli {

// RunCli opens files with OpenNamedFile outside tests, which hand in sources
// that fail in ways a real disk rarely does on demand.
// "-" is standard input, read as a stream; anything else is a file opened
// with OpenSourceFile.
std::unique_ptr<SourceFile> OpenNamedFile(const std::string& path);

// The whole command: parses `args` (without the program's name), runs the
// pass over each file and writes the lines to `out`, messages to `err`.
// Returns the exit code.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           const SourceOpener& open = OpenNamedFile);

} // namespace vellomar::cli
