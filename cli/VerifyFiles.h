#pragma once

#include "CommandLine.h"
#include "SumFile.h"

#include <ostream>

namespace vellomar::cli {

// --verify ADDR: for each FILE, the value computed with the field at ADDR
// read as the fill byte, against the bytes stored there: "NAME: OK" or
// "NAME: FAILED (stored ..., computed ...)", as --check prints its lines
// (--quiet leaves out the OK lines, --status prints nothing), or one JSON
// object per FILE with "verify". Exit status 0 only when every FILE is OK.
int VerifyFiles(const CommandLine& line, std::ostream& out, std::ostream& err, const SourceOpener& open);

} // namespace vellomar::cli
