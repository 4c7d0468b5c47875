#pragma once

#include "vellomar/StoreValue.h"

#include <cstdint>
#include <string>

namespace vellomar {

// Writes the `size` bytes of the file `fd` (named `path`) to `sink` with the
// bytes at `address` replaced by `field`; a field past the end extends the
// copy, `fill` standing between the old end and the field.
void PatchBinary(int fd, const std::string& path, std::uint64_t size, std::uint64_t address,
                 std::span<const std::byte> field, std::byte fill, ByteSink& sink);

} // namespace vellomar
