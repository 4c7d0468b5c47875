#pragma once

#include <cstdint>

namespace vellomar {

// Which line syntax the shared record machinery (reader, scan, image source)
// decodes: chosen at compile time inside the batch decoders, so that each
// syntax's line parser is inlined into the loop. A text-record format names
// its syntax; its registry entry is in image/formats/.
enum class RecordSyntax : std::uint8_t { IntelHex, SRecord };

} // namespace vellomar
