#pragma once

#include "vellomar/SourceFile.h"

#include <memory>

namespace vellomar {

// Standard input as a stream source named "-": read once from where it
// stands, skipping forward where asked, until it ends. Works the same for a
// pipe, a terminal or a redirected file.
std::unique_ptr<SourceFile> OpenStandardInput();

} // namespace vellomar
