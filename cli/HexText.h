#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomar::cli {

// A checksum typed by a person or read from a list, ready to be compared
// with a sum line: upper case, leading zeros dropped ("0" for zero). Any
// number of digits; nothing else. Empty or any other character: nothing.
std::optional<std::string> NormalizedHex(std::string_view text);

} // namespace vellomar::cli
