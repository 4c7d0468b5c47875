#pragma once

#include "vellomar/PassSettings.h"

namespace vellomar::testing {

// Default pass settings reading units of `width`: little-endian, nothing
// excluded.
inline PassSettings Reading(UnitWidth width) {
    PassSettings settings;
    settings.Read = width;
    return settings;
}

} // namespace vellomar::testing
