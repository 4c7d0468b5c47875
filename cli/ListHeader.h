#pragma once

#include "CommandLine.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellomar::cli {

// The comment line --list-header puts before a list, so that the list says
// how its sums were made: "# vellomar-sum" and the options that shape a
// value (ListedOptions), each value written so that --check reads it back
// as given: in single quotes, with escapes, where it is not plain.
std::string ListHeaderLine(const CommandLine& line);

// Whether a list's line is such a header.
bool IsListHeader(std::string_view row);

// The command --check runs with a list's header: the header's settings,
// except where the command line gave an option of its own; for each such
// option the header also set, a note ("--read 4" replaced by the command
// line's --read).
struct HeaderSettings {
    CommandLine Line;
    std::vector<std::string> Notes;
};

// Reads the header's options through the option table's rows, under the
// rules of the recipe; a header that does not read gives the reason.
std::variant<HeaderSettings, std::string> ApplyListHeader(std::string_view header, const CommandLine& given);

} // namespace vellomar::cli
