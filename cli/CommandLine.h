#pragma once

#include "Recipe.h"

#include "vellomar/ChecksumRange.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vellomar::cli {

// What the user asked for: the Recipe (range, settings, add, form, input,
// store target) and what only the command line asks, every field already
// checked under the window's field rules (each hexadecimal option may also
// start with 0x or 0X) and every option known good, so that nothing is
// opened before the whole command is. For --in-place the store's
// destination is the FILE itself.
struct CommandLine : Recipe {
    std::vector<std::string> Files;  // "-" is standard input
    std::optional<std::string> Expect;    // as typed, less any 0x; compared by value
    std::optional<std::string> CheckList; // --check LIST
    std::optional<unsigned> Threads;      // --threads; none: as many as pay
    bool InputGiven = false;              // --input was given, even as binary
    bool OneLine = false;                 // one line per FILE even for one
    bool Json = false;
    bool Strict = false;                  // a range that holds no data fails the FILE
    bool ListHeader = false;              // a "# vellomar-sum ..." line before the list
    bool Quiet = false;                   // --check: no OK lines
    bool Status = false;                  // --check: nothing printed, the exit status only
    // The options that shape a value (those ListedOptions writes, by their
    // long names) given on the command line, even at their defaults.
    std::set<std::string> Given;
    bool Debug = false;                   // name the kernels chosen on stderr
    bool ListAlgorithms = false;          // --list-algorithms
    bool ListSymbols = false;             // --list-symbols: FILE's symbols, and nothing else
    bool Help = false;
    bool Version = false;
};

// A mistake in the command: its shape (unknown option, missing value or
// file, options that do not go together), a field that breaks the field
// rules, or an inverted range. The shape mistakes are followed by the usage
// line; the others are complete in themselves.
struct UsageError {
    std::string Message;
    bool ShowUsage = true;
};

// Reads the arguments after the program's name. Accepts --opt VALUE,
// --opt=VALUE, -o VALUE and -oVALUE; "--" ends the options. The options are
// the option table's rows; each value is read once, here, through its row.
std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string> args);

} // namespace vellomar::cli
