#include "FirmwareImage.h"

NotAnImageError::NotAnImageError(const std::string& path)
    : std::runtime_error("The file \"" + path + "\" is neither an Intel HEX nor an S-record file") {}

// The engine's image reader (ImageSource.h) comes with its own branch; until
// that is part of the build, opening an image is refused with a message.
#if __has_include("ImageSource.h")

#include "ImageSource.h"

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

#else

FirmwareImage OpenFirmwareImage(const std::string& path, std::byte) {
    throw std::runtime_error("Cannot read image \"" + path + "\". This build reads no Intel HEX or S-record files");
}

#endif
