#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vellomar {

// An Intel HEX or S-record file that is damaged or ambiguous, found when the
// image is opened. The text names the file and the line(s) at fault:
//   Cannot read image "<path>" at line <n>. <reason>
//   Cannot read image "<path>" at lines <n> and <m>. <reason>   (two records)
//   Cannot read image "<path>". <reason>                         (the whole file)
// Line numbers count from 1, every line of the file included.
class ImageFormatError : public std::runtime_error {
public:
    ImageFormatError(const std::string& path, std::uint64_t line, const std::string& reason);
    ImageFormatError(const std::string& path, std::uint64_t line, std::uint64_t otherLine, const std::string& reason);
    ImageFormatError(const std::string& path, const std::string& reason);

    // The line at fault (the earlier of two), or 0 for the whole file.
    std::uint64_t Line() const { return line_; }
    // The later of two lines at fault, or 0.
    std::uint64_t OtherLine() const { return otherLine_; }

private:
    std::uint64_t line_ = 0;
    std::uint64_t otherLine_ = 0;
};

} // namespace vellomar
