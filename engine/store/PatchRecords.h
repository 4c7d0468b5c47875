#pragma once

#include "vellomar/ImageFormat.h"
#include "vellomar/SourceFile.h"
#include "vellomar/StoreValue.h"

#include <cstdint>
#include <span>
#include <string>

namespace vellomar {

// Writes the image text `text` (also open as the file `fd`, for copying)
// to `sink` with the bytes at image address `address` replaced by `field`,
// changing only the lines that must change (see StoreInCopy). The text has
// been checked as an image already. A field running past address FFFFFFFF
// is refused with StoreError naming `text`.
void PatchRecords(SourceFile& text, int fd, ImageFormat format, std::uint64_t address,
                  std::span<const std::byte> field, ByteSink& sink);

} // namespace vellomar
