#include "vellomar/FileErrors.h"

#include "vellomar/FormatHex.h"

#include <cstring>

namespace vellomar {

std::string SystemErrorText(int errnum) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errnum, buffer, sizeof buffer);
    std::string result = text ? text : "Unknown error";
    while (!result.empty()) {
        const unsigned char last = static_cast<unsigned char>(result.back());
        if (last > ' ' && last != '.') break;
        result.pop_back();
    }
    return result;
}

FileOpenError::FileOpenError(const std::string& path, const std::string& reason)
    : std::runtime_error("Cannot open file \"" + path + "\". " + reason) {}

FileReadError::FileReadError(const std::string& path, std::uint64_t offset, const std::string& reason)
    : std::runtime_error("Cannot read file \"" + path + "\" at offset " + FormatHex(offset, 8) + ". " +
                         reason),
      offset_(offset) {}

} // namespace vellomar
