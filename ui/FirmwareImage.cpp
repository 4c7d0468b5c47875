/*
 * Opens a firmware image with its default range, or throws when no image format is detected.
 */
#include "FirmwareImage.h"

#include "vellomar/ImageSource.h"

NotAnImageError::NotAnImageError(const std::string& path)
    : std::runtime_error("The file \"" + path + "\" is neither an Intel HEX nor an S-record file") {}

FirmwareImage OpenFirmwareImage(const std::string& path, std::byte fill) {
    std::unique_ptr<vellomar::SourceFile> text = vellomar::OpenSourceFile(path);
    std::unique_ptr<vellomar::ImageSource> image = vellomar::OpenDetectedImage(text, fill);
    if (!image) throw NotAnImageError(path);
    FirmwareImage opened;
    // Must come before the move below, which leaves image empty.
    opened.Range = vellomar::DefaultImageRange(*image);
    opened.Source = std::move(image);
    return opened;
}
