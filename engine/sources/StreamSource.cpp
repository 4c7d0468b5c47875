#include "vellomar/StreamSource.h"

#include "sources/DescriptorStream.h"

#include <unistd.h>

namespace vellomar {

std::unique_ptr<SourceFile> OpenStandardInput() { return std::make_unique<DescriptorStream>(STDIN_FILENO, "-"); }

} // namespace vellomar
