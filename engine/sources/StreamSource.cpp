#include "vellomar/StreamSource.h"

#include "sources/DescriptorStream.h"

#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vellomar {

std::unique_ptr<SourceFile> OpenStandardInput() {
#ifdef _WIN32
    // In text mode the C runtime would drop every CR before an LF and stop
    // at the first Ctrl-Z: the bytes summed must be the bytes sent.
    ::_setmode(STDIN_FILENO, _O_BINARY);
#endif
    return std::make_unique<DescriptorStream>(STDIN_FILENO, "-");
}

} // namespace vellomar
