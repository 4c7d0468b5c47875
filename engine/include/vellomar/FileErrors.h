#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vellomar {

// The system's description of an errno value, with every trailing control
// character, line break, blank and full stop removed, ready to be embedded in
// a sentence of our own.
std::string SystemErrorText(int errnum);

// A file could not be opened: "Cannot open file "<path>". <reason>".
class FileOpenError : public std::runtime_error {
public:
    FileOpenError(const std::string& path, const std::string& reason);
};

// A read failed or fell short of what the range promised:
// "Cannot read file "<path>" at offset <hex>. <reason>".
class FileReadError : public std::runtime_error {
public:
    FileReadError(const std::string& path, std::uint64_t offset, const std::string& reason);

    // Where the failed read began; of several failures the lowest is the
    // one a reader going front to back would have met.
    std::uint64_t Offset() const { return offset_; }

private:
    std::uint64_t offset_;
};

} // namespace vellomar
