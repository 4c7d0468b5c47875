#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomar::cli {

// One file's line in a list of checksums, as GNU coreutils writes them: the
// sum, two blanks, the name. A name holding a backslash, a line feed or a
// carriage return is escaped (\\, \n, \r) and the line then starts with a
// backslash, so every line stays one line and reads back exactly.
std::string ChecksumLine(std::string_view sum, std::string_view name);

// Whether a sum line and a value typed or listed name the same number.
bool SameSum(const std::string& sumLine, const std::string& expected);

// The name as it stands in such a line, escaped the same way, with the
// leading backslash when escaped ("NAME: OK" lines use it).
std::string EscapedName(std::string_view name);

struct ListedFile {
    std::string Sum; // the hexadecimal digits as written
    std::string Name;
};

// Reads one line of a list back: [\]HEX, two blanks (or a blank and the
// binary marker '*'), a name. Nothing when the line is not of that form.
std::optional<ListedFile> ParseChecksumLine(std::string_view line);

} // namespace vellomar::cli
