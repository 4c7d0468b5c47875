#pragma once

#include "vellomar/PassSettings.h"
#include "vellomar/RangeEntry.h"
#include "vellomar/ResultLines.h"
#include "vellomar/UnitWidth.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vellomar::cli {

// How a FILE is read: as its bytes, as the memory an Intel HEX or
// S-record file describes, or as whichever its first character says.
enum class InputKind { Binary, IntelHex, SRecord, Auto };

// "binary", "ihex", "srec" or "auto", as --input and JSON spell them.
const char* InputName(InputKind input);

// What the user asked for, every field already checked under the window's
// field rules (each hexadecimal option may also start with 0x or 0X) and
// every option known good, so that nothing is opened before
// the whole command is.
// --store ADDR with -o FILE or --in-place: where the value goes.
struct StoreTarget {
    std::uint64_t Address = 0;
    std::string Destination; // the -o FILE, or the input for --in-place
    bool InPlace = false;
};

struct CommandLine {
    std::optional<std::uint64_t> Start;  // --start
    std::optional<std::uint64_t> Length; // --length
    std::optional<std::uint64_t> To;     // --to (inclusive end offset)
    PassSettings Settings;               // --read, --endian, --exclude, --fill, --algorithm
    UnitWidth Add = UnitWidth::One;
    SumForm Form = SumForm::Sum;
    std::vector<std::string> Files;  // "-" is standard input
    std::optional<std::string> Expect;    // as typed, less any 0x; compared by value
    std::optional<std::string> CheckList; // --check LIST
    std::optional<unsigned> Threads;      // --threads; none: as many as pay
    std::optional<StoreTarget> Store;     // --store
    std::optional<ChecksumRange> Identify; // --identify: the stored value's field
    InputKind Input = InputKind::Binary;
    bool InputGiven = false;              // --input was given, even as binary
    bool OneLine = false;                 // one line per FILE even for one
    bool Json = false;
    bool Strict = false;                  // a range that holds no data fails the FILE
    bool ListHeader = false;              // a "# vellomar-sum ..." line before the list
    bool Quiet = false;                   // --check: no OK lines
    bool Status = false;                  // --check: nothing printed, the exit status only
    // The options that shape a sum (--start ... --input, by their long
    // names) given on the command line, even at their defaults.
    std::set<std::string> Given;
    bool Debug = false;                   // name the kernels chosen on stderr
    bool ListAlgorithms = false;          // --list-algorithms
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
// --opt=VALUE, -o VALUE and -oVALUE; "--" ends the options. Each field is
// parsed once, here.
std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string> args);

// The range the command asks of a file: --start (default 0), then --length,
// or --to, or everything to the end of the file.
ChecksumRange RequestedRange(const CommandLine& line);

} // namespace vellomar::cli
