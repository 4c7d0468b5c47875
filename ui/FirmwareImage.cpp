/*
 * Opens a file with its format detected and accepts it only when the engine finds an image in it;
 * the engine's own errors pass through unchanged.
 */
#include "FirmwareImage.h"

#include "OpenInput.h"
#include "Recipe.h"

NotAnImageError::NotAnImageError(const std::string& path)
    : std::runtime_error("The file \"" + path + "\" is not an Intel HEX, S-record or ELF file") {}

FirmwareImage OpenFirmwareImage(const std::string& path, std::byte fill) {
    vellomar::OpenedInput input = vellomar::OpenInput(path, vellomar::kAutoInput, fill);
    if (!input.Image) throw NotAnImageError(path);
    FirmwareImage opened;
    // Only the range is kept from the image.
    opened.Range = vellomar::DefaultImageRange(*input.Image);
    opened.Source = std::move(input.Source);
    return opened;
}
