#include "vellomar/ImageFormatError.h"

namespace vellomar {

ImageFormatError::ImageFormatError(const std::string& path, std::uint64_t line, const std::string& reason)
    : std::runtime_error("Cannot read image \"" + path + "\" at line " + std::to_string(line) + ". " + reason),
      line_(line) {}

ImageFormatError::ImageFormatError(const std::string& path, std::uint64_t line, std::uint64_t otherLine,
                                   const std::string& reason)
    : std::runtime_error("Cannot read image \"" + path + "\" at lines " + std::to_string(line) + " and " +
                         std::to_string(otherLine) + ". " + reason),
      line_(line), otherLine_(otherLine) {}

ImageFormatError::ImageFormatError(const std::string& path, const std::string& reason)
    : std::runtime_error("Cannot read image \"" + path + "\". " + reason) {}

} // namespace vellomar
