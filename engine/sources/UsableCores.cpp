/*
 * Counts the CPUs the calling thread may run on, or 1 if that fails.
 */
#include "vellomar/UsableCores.h"

#include <sched.h>

#include <algorithm>

namespace vellomar {

unsigned UsableCores() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
}

} // namespace vellomar
