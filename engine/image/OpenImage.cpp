/*
 * Opens a source as an image if its first character suggests one, and gives the range its data
 * spans.
 */
#include "vellomar/ImageSource.h"

namespace vellomar {

std::unique_ptr<ImageSource> OpenDetectedImage(std::unique_ptr<SourceFile>& text, std::byte fill) {
    if (text->IsStream()) return nullptr;
    const std::optional<ImageFormat> format = DetectImageFormat(*text);
    if (!format) return nullptr;
    // Ownership moves only here; after nullptr the caller still holds text.
    return OpenImageSource(std::move(text), *format, fill);
}

ChecksumRange DefaultImageRange(const ImageSource& image) {
    return {image.LowestAddress(), image.HighestAddress() - image.LowestAddress() + 1};
}

} // namespace vellomar
