/*
 * Turns an input key into an open source, and answers questions about keys and sources, by asking
 * the format registry. Both ways of opening end in Opened, which pairs the source with its
 * format's key and, for an image, a second pointer to the same object. Later queries recognise an
 * image by its dynamic type, so they need no key.
 */
#include "OpenInput.h"

#include "Recipe.h"

#include <stdexcept>
#include <utility>

namespace vellomar {

namespace {

OpenedInput Opened(std::unique_ptr<SourceFile> source, const ImageFormat& format) {
    OpenedInput opened;
    // Taken before the move below, which leaves `source` empty; the pointer does not own the image
    // and is good for as long as opened.Source holds it.
    if (format.Image) opened.Image = static_cast<ImageSource*>(source.get()); // an image format's Open gives one
    opened.Source = std::move(source);
    opened.Format = format.Key;
    return opened;
}

} // namespace

std::vector<std::string> InputKeys() {
    std::vector<std::string> keys;
    for (const ImageFormat* format : ImageFormats()) keys.emplace_back(format->Key);
    keys.emplace_back(kAutoInput);
    return keys;
}

bool IsImageInput(std::string_view key) {
    const ImageFormat* format = FindImageFormat(key);
    return format && format->Image;
}

OpenedInput OpenInput(std::unique_ptr<SourceFile> file, std::string_view key, std::byte fill) {
    if (key == kAutoInput) {
        std::unique_ptr<ImageSource> image = OpenDetectedImage(file, fill);
        // OpenDetectedImage takes `file` by reference, so where it finds no image the file is
        // still here to be read as its bytes.
        if (!image) return Opened(std::move(file), BinaryFormat());
        // Fetched before the call: moving `image` into one argument could empty it before Format()
        // is asked for the other.
        const ImageFormat& format = image->Format();
        return Opened(std::move(image), format);
    }
    const ImageFormat* format = FindImageFormat(key);
    if (!format) throw std::invalid_argument("no input format is named \"" + std::string(key) + "\"");
    return Opened(format->Open(std::move(file), fill), *format);
}

OpenedInput OpenInput(const std::string& path, std::string_view key, std::byte fill) {
    return OpenInput(OpenSourceFile(path), key, fill);
}

std::string InputKeyOf(const SourceFile& source) {
    const auto* image = dynamic_cast<const ImageSource*>(&source);
    return std::string(image ? image->Format().Key : BinaryFormat().Key);
}

std::uint64_t LowestDataAddress(const SourceFile& source) {
    const auto* image = dynamic_cast<const ImageSource*>(&source);
    return image ? image->LowestAddress() : 0;
}

std::optional<std::string> DetectedInput(SourceFile& file) {
    const ImageFormat* format = DetectImageFormat(file);
    if (!format || !format->Image) return std::nullopt;
    return std::string(format->Key);
}

const ImageFormat* StoreFormat(std::string_view key) { return IsImageInput(key) ? FindImageFormat(key) : nullptr; }

} // namespace vellomar
