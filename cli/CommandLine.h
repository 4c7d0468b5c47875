#pragma once

#include "UnitWidth.h"

#include <optional>
#include <span>
#include <string>
#include <variant>

namespace vellomar::cli {

// What the user asked for, before any field is checked: the range texts go
// through the same field rules as the window's, so they stay text here.
struct CommandLine {
    std::string StartText = "0";
    std::optional<std::string> LengthText; // --length
    std::optional<std::string> ToText;     // --to (inclusive end offset)
    UnitWidth Read = UnitWidth::One;
    UnitWidth Add = UnitWidth::One;
    std::string Path;
    bool Help = false;
    bool Version = false;
};

// A mistake in the shape of the command itself (unknown option, missing
// value or file, both --length and --to, a width other than 1, 2 or 4).
struct UsageError {
    std::string Message;
};

// Reads the arguments after the program's name. Accepts --opt VALUE,
// --opt=VALUE, -o VALUE and -oVALUE; "--" ends the options.
std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string> args);

} // namespace vellomar::cli
