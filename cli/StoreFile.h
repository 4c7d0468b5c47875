#pragma once

#include "CommandLine.h"
#include "SumFile.h"

#include <ostream>

namespace vellomar::cli {

// --store: computes the FILE's value with the field excluded, prints the
// lines as without --store, and writes the value into the patched copy
// (-o) or the file itself (--in-place). Returns the exit status.
int StoreFile(const CommandLine& line, std::ostream& out, std::ostream& err, const SourceOpener& open);

} // namespace vellomar::cli
