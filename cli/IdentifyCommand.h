#pragma once

#include "CommandLine.h"
#include "SumFile.h"

#include <ostream>

namespace vellomar::cli {

// --identify: reads each FILE once, tries every combination against the
// value stored in the field and prints, simplest first, one vellomar-sum
// command per match that gives that value for every FILE. Exit status 0
// with a match, 1 without one (or when a FILE cannot be read).
int IdentifyCommand(const CommandLine& line, std::ostream& out, std::ostream& err, const SourceOpener& open);

} // namespace vellomar::cli
