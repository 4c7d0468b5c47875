// The registry: every format the engine reads, one line each, in the order
// lists show them and detection tries them. A new format is its own file in
// this folder, defining its entry, and a line here.

#include "vellomar/ImageFormat.h"

namespace vellomar {

extern const ImageFormat kBinaryFormat, kIntelHexFormat, kSRecordFormat, kElfFormat;

namespace {

constexpr const ImageFormat* kFormats[] = {
    &kBinaryFormat,   // BinaryFormat.cpp
    &kIntelHexFormat, // IntelHexFormat.cpp
    &kSRecordFormat,  // SRecordFormat.cpp
    &kElfFormat,      // ElfFormat.cpp
};

} // namespace

std::span<const ImageFormat* const> ImageFormats() { return kFormats; }

} // namespace vellomar
