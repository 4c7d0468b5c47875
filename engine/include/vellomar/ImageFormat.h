#pragma once

namespace vellomar {

// The firmware image formats read as memory: Intel HEX (.hex, .ihx) and
// Motorola S-record (.s19, .s28, .s37, .srec, .mot).
enum class ImageFormat { IntelHex, SRecord };

// "Intel HEX" or "S-record".
constexpr const char* ImageFormatName(ImageFormat format) {
    return format == ImageFormat::IntelHex ? "Intel HEX" : "S-record";
}

} // namespace vellomar
