/*
 * Opens an ImageSource from a path or from source text, in a given or a detected format; both
 * routes end in the first overload, which refuses a format not marked as an image.
 */
#include "vellomar/ImageSource.h"

#include <stdexcept>
#include <string>

namespace vellomar {

std::unique_ptr<ImageSource> OpenImageSource(std::unique_ptr<SourceFile> text, const ImageFormat& format,
                                             std::byte fill) {
    if (!format.Image) throw std::invalid_argument(std::string(format.Name) + " is not an image format");
    // An image format's Open gives an ImageSource (ImageFormat::Image).
    return std::unique_ptr<ImageSource>(static_cast<ImageSource*>(format.Open(std::move(text), fill).release()));
}

std::unique_ptr<ImageSource> OpenImageSource(const std::string& path, const ImageFormat& format, std::byte fill) {
    return OpenImageSource(OpenSourceFile(path), format, fill);
}

// `text` is moved from only once an image format is detected; after a null return the caller still
// holds it.
std::unique_ptr<ImageSource> OpenDetectedImage(std::unique_ptr<SourceFile>& text, std::byte fill) {
    if (text->IsStream()) return nullptr;
    const ImageFormat* format = DetectImageFormat(*text);
    if (!format || !format->Image) return nullptr;
    return OpenImageSource(std::move(text), *format, fill);
}

ChecksumRange DefaultImageRange(const ImageSource& image) {
    // The highest address is inclusive, hence + 1: 0x100 to 0x1FF gives 0x100 bytes.
    return {image.LowestAddress(), image.HighestAddress() - image.LowestAddress() + 1};
}

} // namespace vellomar
