#include "vellomar/ImageFormat.h"

#include "image/records/RecordLine.h"

#include <algorithm>

namespace vellomar {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view given, std::string_view own) { return std::ranges::equal(given, own, {}, Lower); }

} // namespace

const ImageFormat* FindImageFormat(std::string_view key) {
    for (const ImageFormat* format : ImageFormats())
        if (format->Key == key) return format;
    return nullptr;
}

const ImageFormat* FindInputFormat(std::string_view key) {
    for (const ImageFormat* format : ImageFormats()) {
        if (SameWord(key, format->Key)) return format;
        for (const std::string_view alias : format->Aliases)
            if (SameWord(key, alias)) return format;
    }
    return nullptr;
}

const ImageFormat* FormatForName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return nullptr;
    const std::string_view extension = path.substr(dot + 1);
    for (const ImageFormat* format : ImageFormats())
        for (const std::string_view own : format->Extensions)
            if (SameWord(extension, own)) return format;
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

std::uint64_t FirstTextLine(SourceFile& file) {
    const std::uint64_t line = FindFirstCharacter(file).Line;
    file.SetPosition(0);
    return line;
}

} // namespace vellomar
