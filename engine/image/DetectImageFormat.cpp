/*
 * Picks the format from the first character that is not a space, tab, CR or LF, and leaves the
 * file at position 0 for the next reader.
 */
#include "vellomar/ImageSource.h"

#include <array>

namespace vellomar {

std::optional<ImageFormat> DetectImageFormat(SourceFile& file) {
    std::array<char, 4096> chunk;
    std::optional<ImageFormat> format;
    file.SetPosition(0);
    for (bool decided = false; !decided;) {
        const std::size_t got = file.Read(std::as_writable_bytes(std::span(chunk)));
        if (got == 0) break;
        for (std::size_t i = 0; i < got && !decided; ++i) {
            const char c = chunk[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            // Any other character ends the search too, with format still empty.
            decided = true;
            if (c == ':') format = ImageFormat::IntelHex;
            if (c == 'S') format = ImageFormat::SRecord;
        }
    }
    file.SetPosition(0);
    return format;
}

} // namespace vellomar
