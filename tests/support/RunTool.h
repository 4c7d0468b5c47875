#pragma once

#include "RunCli.h"
#include "SpawnProgram.h"

#include <sstream>
#include <string>
#include <vector>

namespace vellomar::testing {

// vellomar-sum's whole command run in this process: its exit status and
// what it wrote to standard output and standard error.
inline Outcome RunTool(std::vector<std::string> args, const cli::SourceOpener& open = cli::OpenNamedFile) {
    std::ostringstream out, err;
    const int code = cli::RunCli(args, out, err, open);
    return {code, out.str(), err.str()};
}

} // namespace vellomar::testing
