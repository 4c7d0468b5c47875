#include "FirmwareImage.h"

#include "vellomar/ImageSource.h"

NotAnImageError::NotAnImageError(const std::string& path)
    : std::runtime_error("The file \"" + path + "\" is neither an Intel HEX nor an S-record file") {}

FirmwareImage OpenFirmwareImage(const std::string& path, std::byte fill) {
    std::unique_ptr<vellomar::SourceFile> text = vellomar::OpenSourceFile(path);
    const std::optional<vellomar::ImageFormat> format = vellomar::DetectImageFormat(*text);
    if (!format) throw NotAnImageError(path);
    std::unique_ptr<vellomar::ImageSource> image = vellomar::OpenImageSource(std::move(text), *format, fill);
    FirmwareImage opened;
    opened.LowestAddress = image->LowestAddress();
    opened.HighestAddress = image->HighestAddress();
    opened.Source = std::move(image);
    return opened;
}
