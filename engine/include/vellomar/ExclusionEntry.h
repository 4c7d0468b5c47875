#pragma once

#include "vellomar/ChecksumRange.h"
#include "vellomar/RangeEntry.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace vellomar {

using ExcludedRangeOutcome = std::variant<ChecksumRange, InputError, InvertedRange>;

// "START-END" (END inclusive) or "START+LENGTH", each number under the same
// field rules as the range fields. An END before START is an InvertedRange.
ExcludedRangeOutcome ParseExcludedRange(std::string_view text);

// A fill byte typed as a field (00 to FF under the field rules), or nothing.
std::optional<std::byte> ParseFillByte(std::string_view text);

} // namespace vellomar
