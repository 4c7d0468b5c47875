#pragma once

#include "vellomar/StoreValue.h"

#include <string>

namespace vellomar {

// Reads the patched copy at `copy` back and proves it: the field holds the
// job's bytes, every other address (or offset) reads as in the input, and
// the calculation over it gives the job's report again. Any difference
// throws StoreError naming the destination; a calculation that gives
// another report throws StoredValueNotOwn.
void VerifyCopy(const StoreJob& job, const std::string& copy);

} // namespace vellomar
