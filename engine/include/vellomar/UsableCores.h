#pragma once

namespace vellomar {

// The cores this process may run on (its CPU affinity), at least one.
unsigned UsableCores();

} // namespace vellomar
