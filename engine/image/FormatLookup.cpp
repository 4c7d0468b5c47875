#include "vellomar/ImageFormat.h"

#include <algorithm>

namespace vellomar {

const ImageFormat* FindImageFormat(std::string_view key) {
    for (const ImageFormat* format : ImageFormats())
        if (format->Key == key) return format;
    return nullptr;
}

const ImageFormat* FormatForName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return nullptr;
    const std::string_view extension = path.substr(dot + 1);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const ImageFormat* format : ImageFormats())
        for (const std::string_view own : format->Extensions)
            if (std::ranges::equal(extension, own, {}, lower)) return format;
    return nullptr;
}

const ImageFormat* DetectImageFormat(SourceFile& file) {
    const ImageFormat* found = nullptr;
    for (const ImageFormat* format : ImageFormats()) {
        if (!format->Detect) continue;
        file.SetPosition(0);
        const bool claims = format->Detect(file);
        if (claims) {
            found = format;
            break;
        }
    }
    file.SetPosition(0);
    return found;
}

} // namespace vellomar
