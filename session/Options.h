#pragma once

// Every option of vellomar-sum, one row each: its names, its value's name
// and its help line, and for the options that make up a Recipe, how their
// text is read into it and how a recipe gives them back: as the list
// header and the identified commands write them, as JSON settings, and on
// the window's status line. The command line registers the rows with its
// parser and keeps only the rules of which options go together; a list's
// header is read back through the same rows.

#include "Recipe.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellomar {

// What is wrong with an option's value: the message, and whether the usage
// lines should follow it (a value outside a short list of choices) or it is
// complete in itself (a field that breaks the field rules).
struct OptionError {
    std::string Message;
    bool ShowUsage = false;
};

// The message for a range given both a length and a last byte.
inline constexpr const char* kLengthWithToText = "--length and --to cannot be combined";

// An algorithm as --algorithm and JSON write it: its name where that name
// finds this very algorithm, else (a model of the user's own, whatever its
// name= claims) its model line.
std::string AlgorithmText(const Algorithm& algorithm);

// A hexadecimal option's text without its 0x or 0X prefix, if it has one:
// linker maps and scripts write addresses so. The window's fields take no
// prefix.
std::string WithoutHexPrefix(std::string_view text);
// START-END or START+LENGTH (--exclude, --identify) with the prefix taken
// off each number.
std::string ExcludedWithoutHexPrefixes(const std::string& text);

// "Input error!", the option and its text, and the rule the text broke
// (by default, that of offsets and lengths); complete in itself.
OptionError FieldError(std::string_view option, const std::string& text, std::string_view rule);
OptionError FieldError(std::string_view option, const std::string& text);

// One setting in a JSON report: its key and its value, text or a number.
struct JsonSetting {
    std::string Key;
    std::variant<std::string, std::uint64_t> Value;
};

struct OptionRow {
    std::string_view Long = {}; // "--start"
    char Short = 0;          // 's' for -s, 0 for none
    std::string_view Value = {}; // the value's name in --help ("HEX"); empty for a flag
    std::string_view Help = {};  // the --help text, its lines split by '\n'
    // Help that is made when asked (from a registry): its words, filled
    // into lines of at most 80 columns, a '\n' starting a new line. Used in
    // place of Help when given.
    std::string (*MakeHelp)() = nullptr;
    bool Repeatable = false; // every occurrence counts (--exclude), not only the last
    // Reads one occurrence's text (empty for a flag) into the recipe, or
    // says what is wrong with it. Null for an option of the front end's own.
    std::optional<OptionError> (*Parse)(Recipe& recipe, const std::string& text) = nullptr;
    // The recipe's setting as the values this option takes, one per
    // occurrence; none while it is at its default. Null for the options
    // that do not shape a value (they are not listed in a header).
    std::vector<std::string> (*Print)(const Recipe& recipe) = nullptr;
    // The recipe's setting in a JSON report, always there; null for none.
    std::variant<std::string, std::uint64_t> (*Json)(const Recipe& recipe) = nullptr;
    std::string_view JsonKey = {};
    // Whether the setting shapes the additive sum only (--add, --form): a
    // JSON report of another algorithm leaves it out.
    bool SumOnly = false;
    // The window's status line: the setting while it differs from its start
    // ("Big-endian"), else empty. Null for options the line does not show.
    std::string (*Status)(const Recipe& recipe) = nullptr;
};

// Every option, in the order of --help.
std::span<const OptionRow> OptionTable();

// The row of "--start" or "-s", or null.
const OptionRow* FindOption(std::string_view name);

// --help's lines for every option: two blanks, "-s, " or four blanks, the
// long name and the value's name, then the help from column 25 on (or two
// blanks further where the names reach past it; one for made help), each
// further help line starting at column 25.
std::string OptionHelp();

// The options that shape a value, each whose setting differs from its
// default, as (option, value) in the order the list header writes them:
// the range, the feed, the sum's shape, exclusions and fill, the algorithm
// and the input format. A model of the user's own is written as its whole
// model line.
std::vector<std::pair<std::string, std::string>> ListedOptions(const Recipe& recipe);

// The same options in the order a command that gives an identified match
// is written: the input, the algorithm and the feed first, then the range.
std::vector<std::pair<std::string, std::string>> CommandOptions(const Recipe& recipe);

// The settings a JSON report begins with: input, read, endian, add, form
// and algorithm, each always present but add and form, which are there for
// the additive sum only.
std::vector<JsonSetting> JsonSettings(const Recipe& recipe);

// The window's status line, in the order it shows them: the algorithm
// (unless the additive sum), the byte order, the sum's form, the excluded
// ranges or the fill, each while it differs from its start. `Option` says
// whose part it is.
struct StatusPart {
    std::string_view Option;
    std::string Text;
};
std::vector<StatusPart> StatusParts(const Recipe& recipe);

// Option values as given: each row with the text of one occurrence, in the
// order given.
using OptionValues = std::vector<std::pair<const OptionRow*, std::string>>;

// Reads words as a list's header holds them ("--read", "4", "--fill=FF"):
// only the options ListedOptions writes, by their long or short names.
// Gives the reason, as the command line would, for a word that is not one
// of them or an option without its value.
std::variant<OptionValues, OptionError> ReadOptionWords(std::span<const std::string> words);

// Reads the values into the recipe, each option in the order of --help (so
// that of two mistakes the first in --help is told), the last occurrence
// of an option counting unless it is repeatable; a last byte before the
// recipe's start is refused.
std::optional<OptionError> ReadOptionValues(Recipe& recipe, const OptionValues& values);

// ReadOptionValues for the options of one command (or one header): also
// refuses a length beside a last byte, and --add or --form given for an
// algorithm other than the additive sum.
std::optional<OptionError> ParseOptions(Recipe& recipe, const OptionValues& values);

} // namespace vellomar
