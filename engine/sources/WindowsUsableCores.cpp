#include "vellomar/UsableCores.h"

#include <bit>
#include <cstdint>
#include <windows.h>

namespace vellomar {

// The processors this process may run on: its affinity mask, which a job
// object or `start /affinity` narrows, rather than the machine's count.
unsigned UsableCores() {
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

} // namespace vellomar
