#pragma once

#include "SourceFile.h"

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace vellomar::cli {

// Exit codes of vellomar-sum.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1; // the file could not be opened or read
inline constexpr int kExitUsage = 2;     // bad command, bad field or inverted range

// Opens the FILE named on the command line. OpenSourceFile outside tests,
// which hand in sources that fail in ways a real disk rarely does on demand.
using SourceOpener = std::function<std::unique_ptr<SourceFile>(const std::string& path)>;

// The whole command: parses `args` (without the program's name), runs the
// pass and writes the range line and the sum line to `out`, or a message to
// `err`. Returns the exit code.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           const SourceOpener& open = OpenSourceFile);

} // namespace vellomar::cli
