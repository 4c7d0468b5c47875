/*
 * Holds one row for each command-line option in kRows and derives from the rows the help text, the
 * parsing into a Recipe, and the forms a Recipe is written back in: command, list header, JSON
 * settings and status parts. ReadOptionWords pairs words with rows; ParseOptions checks
 * combinations around ReadOptionValues, which runs the rows' Parse functions in table order, not
 * in the order typed. A row whose Parse looks at a field that another row sets must therefore
 * stand after it, as --to stands after --start. The order lists near the end name rows by their
 * long names.
 */
#include "Options.h"

#include "OpenInput.h"

#include "vellomar/Algorithm.h"
#include "vellomar/CrcModel.h"
#include "vellomar/ExclusionEntry.h"
#include "vellomar/FormatHex.h"
#include "vellomar/Identify.h"
#include "vellomar/RangeEntry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

namespace vellomar {

namespace {

std::string Hex(std::uint64_t value) { return FormatHex(value, 1); }

std::string FillHex(std::byte fill) { return FormatHex(std::to_integer<unsigned>(fill), 2); }

std::string WithoutPrefix(std::string_view text) { return WithoutHexPrefix(text); }

OptionError BadField(std::string_view option, const std::string& text, std::string_view rule = kHexFieldRuleText) {
    return FieldError(option, text, rule);
}

const std::string kExcludeRule = std::string("START-END or START+LENGTH, each ") + kHexFieldRuleText;
constexpr const char* kFillRule = "hexadecimal digits only (0–9, A–F), 00 to FF.";

// A value outside the option's few choices: the usage lines follow.
OptionError NotAChoice(std::string_view option, std::string_view choices, const std::string& text) {
    return {"option " + std::string(option) + " takes " + std::string(choices) + ", not \"" + text + "\"", true};
}

// Writes `into` only once the text has parsed, so a refused value leaves the recipe's field as it
// was. The prefix is dropped for parsing alone; the error quotes the text as it was typed.
std::optional<OptionError> Field(std::string_view option, const std::string& text, std::optional<std::uint64_t>& into) {
    const FieldValue value = ParseHexField(WithoutPrefix(text));
    if (std::holds_alternative<InputError>(value)) return BadField(option, text);
    into = std::get<std::uint64_t>(value);
    return std::nullopt;
}

std::vector<std::string> One(std::string value) { return {std::move(value)}; }

// An address option's value: hexadecimal, or a linker symbol kept for the
// file (Symbols.h).
std::optional<OptionError> Address(Recipe& recipe, AddressField field, std::string_view option,
                                   const std::string& text) {
    // ReadAddressOption reports failure as a message and success as an empty optional. The false
    // leaves the usage lines out, since the option was understood and just its value is wrong.
    if (std::optional<std::string> bad = ReadAddressOption(recipe, field, option, text)) return OptionError{*bad, false};
    return std::nullopt;
}

// A field's value as it was given: its symbol's text, or the number.
std::vector<std::string> AddressValue(const Recipe& recipe, AddressField field,
                                      const std::optional<std::uint64_t>& value) {
    // The symbol's text goes before the number, so that a command written from a recipe still
    // names the symbol even where a number is held beside it. With neither, the empty list tells
    // Written to leave the option out.
    if (std::optional<std::string> text = SymbolicText(recipe, field)) return One(*text);
    return value ? One(Hex(*value)) : std::vector<std::string>{};
}

std::optional<UnitWidth> ParseWidth(std::string_view text) {
    // Exactly one digit gets through, which keeps the subtraction below within 0 to 9: "16", "04"
    // and the empty text stop here. Whether the digit is a width at all is left to
    // UnitWidthFromBytes.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
    return UnitWidthFromBytes(static_cast<unsigned>(text[0] - '0'));
}

// A choice's word, however its letters are typed ("BIG").
bool SameChoice(std::string_view text, std::string_view name) {
    // The projection lowers the letters of `text` alone, so the names compared with must
    // themselves be written in lower case: a choice listed as "Big" would match nothing. The cast
    // to unsigned char is needed because std::tolower is undefined for negative values other than
    // EOF, which a plain char above 7F may be.
    return std::ranges::equal(text, name, {}, [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
}

template <typename Choice>
std::optional<Choice> ParseChoice(std::string_view text, std::initializer_list<std::pair<std::string_view, Choice>> names) {
    for (const auto& [name, choice] : names)
        if (SameChoice(text, name)) return choice;
    return std::nullopt;
}

// "a, b or c".
std::string Choices(const std::vector<std::string>& names) {
    // The first name is tested for before the last, so a single name gets no " or " in front: one
    // name gives "a", two give "a or b", three give "a, b or c". No names give an empty text.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// The names of the algorithms that are neither the sum nor a CRC, from the
// family registry: "fletcher-16, ..., adler-32 or internet-16".
std::string OtherAlgorithms() {
    std::vector<std::string> names;
    for (const AlgorithmEntry& entry : NamedAlgorithms())
        if (!IsAdditive(entry.Algo) && !ModelOf(entry.Algo)) names.push_back(entry.Name);
    return Choices(names);
}

// `names` and then `words` from column 25 on, filled into lines of at most
// 80 columns, as the other options are written; a '\n' in `words` starts a
// new line there.
std::string FilledHelp(std::string names, std::string_view words) {
    // kIndent has to equal kHelpColumn in OptionHelp, or the rows with built help would not line
    // up with the rows whose help is fixed text. Widths are counted in bytes.
    constexpr std::size_t kIndent = 25, kWidth = 80;
    std::string text, line = std::move(names);
    bool fresh = true; // nothing on this line after the indent yet
    // Pads the names to column 25, or by one blank where they are already that long. "
    // --input KIND" has 18 characters and gets 7 blanks; names of 30 characters would get one, and
    // the words would start further right on that line.
    line.resize(std::max(line.size() + 1, kIndent), ' ');
    while (!words.empty()) {
        // A '\n' ends the line here but stays in `words`; the next test takes it off together with
        // plain blanks. Two in a row give a line of blanks between them.
        if (words.front() == '\n') {
            text += line + '\n';
            line = std::string(kIndent, ' ');
            fresh = true;
        }
        if (words.front() == ' ' || words.front() == '\n') {
            words.remove_prefix(1);
            continue;
        }
        // The first character is neither a blank nor a '\n' at this point, so the word has at
        // least one character and the loop moves on. Without a later separator, find_first_of
        // gives npos and the word is all that is left.
        const std::string_view word = words.substr(0, words.find_first_of(" \n"));
        words.remove_prefix(word.size());
        // The 1 stands for the blank before the word. A line of 74 characters takes a word of 5,
        // reaching 80 exactly, while a word of 6 goes to the next line. Without the test of
        // `fresh`, a word too wide for the space after the indent would first push out a line with
        // nothing on it; as it is, it stands alone and runs over.
        if (!fresh && line.size() + 1 + word.size() > kWidth) {
            text += line + '\n';
            line = std::string(kIndent, ' ');
            fresh = true;
        }
        line += std::string(fresh ? "" : " ") + std::string(word);
        fresh = false;
    }
    // The loop writes a line out when the next one starts, so the last one is still pending here.
    // With no words at all, this is the line with the names.
    return text + line + '\n';
}

// The formats --input takes, from the format registry: the images by their
// keys and names, and the first extension of each for the hint.
std::string InputHelp() {
    // `keys` and `names` are filled side by side in registry order, so the two lists in the help
    // run in the same order. A format that is not an image is skipped, as the bytes are described
    // separately at the head of the text.
    std::vector<std::string> keys, names;
    std::string globs;
    for (const ImageFormat* format : ImageFormats()) {
        if (!format->Image) continue;
        keys.emplace_back(format->Key);
        names.emplace_back(format->Name);
        if (!format->Extensions.empty())
            globs += (globs.empty() ? "*." : ", *.") + std::string(format->Extensions.front());
    }
    return std::string(BinaryFormat().Key) + " (the file's bytes, the default), " + Choices(keys) +
           " (the memory an " + Choices(names) + " file describes), or " + kAutoInput +
           " (as the file's first bytes say: a record's first character, an ELF header);\nwithout it, a FILE named " + globs +
           " and the like gets a hint on standard error";
}

// Names people give a hardware unit or a protocol rather than a model,
// folded as ClosestAlgorithmNames compares them, and what to give instead.
// A key of four letters or more also stands for the names it begins
// ("STM32F4" is an STM32).
struct AlgorithmHint {
    // Lower-case letters and digits only: UnknownAlgorithmText reduces the typed name to those
    // before comparing, so a key with a capital, a dash or a slash would match nothing.
    std::string_view Folded;
    // Continues a line that starts with "for ", so it begins with what the name stands for and
    // ends with the options to give.
    std::string_view Hint;
};
constexpr AlgorithmHint kAlgorithmHints[] = {
    {"stm32", "the CRC unit of an STM32 (32-bit words, reset value FFFFFFFF): --algorithm CRC-32/MPEG-2 --read 4"},
    {"ethernet", "Ethernet's frame check sequence: --algorithm CRC-32"},
    {"zip", "the CRC of zip, gzip and PNG: --algorithm CRC-32"},
    {"gzip", "the CRC of zip, gzip and PNG: --algorithm CRC-32"},
    {"png", "the CRC of zip, gzip and PNG: --algorithm CRC-32"},
    {"zlib", "zlib's checksum: --algorithm adler-32"},
    {"can", "CAN frames: --algorithm CRC-15/CAN (CAN FD: CRC-17/CAN-FD or CRC-21/CAN-FD)"},
    {"autosar", "the AUTOSAR CRC library: --algorithm CRC-8/AUTOSAR, CRC-16/AUTOSAR or CRC-32/AUTOSAR"},
    {"ip", "the IP, TCP and UDP header checksum: --algorithm internet-16 --read 2 --endian big"},
    {"tcp", "the IP, TCP and UDP header checksum: --algorithm internet-16 --read 2 --endian big"},
    {"udp", "the IP, TCP and UDP header checksum: --algorithm internet-16 --read 2 --endian big"},
};

// No algorithm has that name: the nearest names, and a hint line where the
// name is one a hardware unit or protocol goes by.
std::string UnknownAlgorithmText(const std::string& text) {
    std::string message = "option --algorithm: no algorithm is named \"" + text + "\"; ";
    if (const std::vector<std::string> near = ClosestAlgorithmNames(text); !near.empty())
        message += "did you mean " + Choices(near) + "? ";
    message += "vellomar-sum --list-algorithms lists them";
    // Folding drops all but letters and digits and lowers the letters, so "STM32-F4" becomes
    // "stm32f4" and finds the row "stm32" by its beginning.
    std::string folded;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first row that fits ends the search, so the order of the table decides where two could
    // fit. Short keys must match whole: "CAN-FD" folds to "canfd", and as "can" has three letters,
    // it brings no hint. Letting short keys match beginnings would make "ip" or "can" answer for
    // unrelated names.
    for (const AlgorithmHint& hint : kAlgorithmHints)
        if (folded == hint.Folded || (hint.Folded.size() >= 4 && folded.starts_with(hint.Folded)))
            return message + "\n  for " + std::string(hint.Hint);
    return message;
}

// Creates the target on first use and returns the same one afterwards, so --store, --output and
// --in-place can each add their part without clearing what another has set. Each of the three
// creates it, so a recipe with a Store does not by itself show that --store was given.
StoreTarget& Store(Recipe& recipe) {
    if (!recipe.Store) recipe.Store.emplace();
    return *recipe.Store;
}

// The rows, in the order of --help. Each function is the option's own.
const std::array kRows = {
    OptionRow{
        .Long = "--start",
        .Short = 's',
        .Value = "HEX",
        .Help = "offset of the first byte (default 0); for an ELF\n"
                "file this and every other address may name a\n"
                "linker symbol: @NAME, @NAME+HEX or @NAME-HEX;\n"
                "END-HEX counts back from each FILE's data end\n"
                "(END: one past its last byte; --to END-5 with\n"
                "--store END-4 sums all but a 4-byte field there)",
        .Parse = [](Recipe& r, const std::string& text) { return Address(r, AddressField::Start, "--start", text); },
        .Print = [](const Recipe& r) { return AddressValue(r, AddressField::Start, r.Start); },
    },
    OptionRow{
        .Long = "--length",
        .Short = 'l',
        .Value = "HEX",
        .Help = "number of bytes in the range (default: to the end)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            // A symbol stands for an address, and a length is a count, so this is caught before
            // the number is parsed: the general rule about hexadecimal digits would not tell the
            // user that --to is the option to use.
            if (text.starts_with('@'))
                return OptionError{"option --length takes a number of bytes, not \"" + text +
                                   "\"; give the last byte as --to, @NAME-1 for the byte before a symbol"};
            return Field("--length", text, r.Length);
        },
        .Print = [](const Recipe& r) { return r.Length ? One(Hex(*r.Length)) : std::vector<std::string>{}; },
    },
    OptionRow{
        .Long = "--to",
        .Short = 't',
        .Value = "HEX",
        .Help = "offset of the last byte of the range, inclusive\n"
                "(@__app_end-1: the byte before a symbol's address)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            // Has to come first: the checks below ask what this call has recorded, a symbol's text
            // or a number in r.To.
            if (auto bad = Address(r, AddressField::To, "--to", text)) return bad;
            // Symbols are compared once resolved, for each file.
            if (SymbolicText(r, AddressField::Start) || SymbolicText(r, AddressField::To)) return std::nullopt;
            // r.Start is already set here even where --to was typed first, because
            // ReadOptionValues follows the table and --start stands above. A start not given
            // counts as 0. With --start 10 --to F the end lies before the start and the pair is
            // refused; --to 10 would be a range of one byte.
            if (std::holds_alternative<InvertedRange>(RangeFromFields(r.Start.value_or(0), *r.To, RangeMode::To)))
                return OptionError{kInvertedRangeText, false};
            return std::nullopt;
        },
        .Print = [](const Recipe& r) { return AddressValue(r, AddressField::To, r.To); },
    },
    OptionRow{
        .Long = "--read",
        .Short = 'r',
        .Value = "1|2|4|8",
        .Help = "unit width in bytes (default 1)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            const auto read = ParseWidth(text);
            if (!read) return NotAChoice("--read", "1, 2, 4 or 8", text);
            r.Settings.Read = *read;
            return std::nullopt;
        },
        .Print =
            [](const Recipe& r) {
                // An empty list leaves the option out of what Written gives, so a command names
                // just what differs from the defaults. Json has no such case: a width of 1 is
                // still reported there.
                if (r.Settings.Read == UnitWidth::One) return std::vector<std::string>{};
                return One(std::to_string(UnitBytes(r.Settings.Read)));
            },
        .Json = [](const Recipe& r) -> std::variant<std::string, std::uint64_t> { return UnitBytes(r.Settings.Read); },
        .JsonKey = "read",
    },
    OptionRow{
        .Long = "--add",
        .Short = 'a',
        .Value = "1|2|4|8",
        .Help = "width of the printed sum in bytes (default 1)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            const auto add = ParseWidth(text);
            if (!add) return NotAChoice("--add", "1, 2, 4 or 8", text);
            r.Add = *add;
            return std::nullopt;
        },
        .Print =
            [](const Recipe& r) {
                // The width is kept in the recipe whatever the algorithm, but ParseOptions refuses
                // --add beside any algorithm other than the sum. Writing it there would give a
                // command that is rejected when it is read back.
                if (!IsAdditive(r.Settings.Algo) || r.Add == UnitWidth::One) return std::vector<std::string>{};
                return One(std::to_string(UnitBytes(r.Add)));
            },
        .Json = [](const Recipe& r) -> std::variant<std::string, std::uint64_t> { return UnitBytes(r.Add); },
        .JsonKey = "add",
        .SumOnly = true,
    },
    OptionRow{
        .Long = "--endian",
        .Value = "little|big",
        .Help = "byte order of each unit (default little)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            const auto order = ParseChoice<ByteOrder>(text, {{"little", ByteOrder::Little}, {"big", ByteOrder::Big}});
            if (!order) return NotAChoice("--endian", "little or big", text);
            r.Settings.Order = *order;
            return std::nullopt;
        },
        .Print =
            [](const Recipe& r) {
                if (r.Settings.Order == ByteOrder::Little) return std::vector<std::string>{};
                return One(ByteOrderName(r.Settings.Order));
            },
        .Json = [](const Recipe& r) -> std::variant<std::string, std::uint64_t> {
            return ByteOrderName(r.Settings.Order);
        },
        .JsonKey = "endian",
        .Status = [](const Recipe& r) { return std::string(r.Settings.Order == ByteOrder::Big ? "Big-endian" : ""); },
    },
    OptionRow{
        .Long = "--form",
        .Value = "sum|twos|ones",
        .Help = "print the sum, its two's complement (the value\n"
                "that makes the data sum to zero) or its ones'\n"
                "complement (default sum)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            const auto form = ParseChoice<SumForm>(
                text, {{"sum", SumForm::Sum}, {"twos", SumForm::TwosComplement}, {"ones", SumForm::OnesComplement}});
            if (!form) return NotAChoice("--form", "sum, twos or ones", text);
            r.Form = *form;
            return std::nullopt;
        },
        .Print =
            [](const Recipe& r) {
                // Left out for other algorithms for the same reason as --add: ParseOptions would
                // refuse the written command.
                if (!IsAdditive(r.Settings.Algo) || r.Form == SumForm::Sum) return std::vector<std::string>{};
                return One(SumFormName(r.Form));
            },
        .Json = [](const Recipe& r) -> std::variant<std::string, std::uint64_t> { return SumFormName(r.Form); },
        .JsonKey = "form",
        .SumOnly = true,
        .Status =
            [](const Recipe& r) {
                if (!IsAdditive(r.Settings.Algo)) return std::string();
                // The plain sum gives an empty text, which StatusParts drops.
                return std::string(r.Form == SumForm::TwosComplement   ? "Two's complement"
                                   : r.Form == SumForm::OnesComplement ? "Ones' complement"
                                                                       : "");
            },
    },
    OptionRow{
        .Long = "--exclude",
        .Value = "RANGE",
        .Help = "read the bytes of START-END (inclusive) or\n"
                "START+LENGTH as the fill byte; repeatable",
        .Repeatable = true,
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            // Symbolic ranges branch off before the text is split below: an address such as
            // @NAME-4 holds a '-' of its own, and the split at the first '-' or '+' would cut the
            // symbol from its offset.
            if (IsSymbolicRange(text)) {
                if (auto bad = ReadSymbolicRange(r, AddressField::Exclude, "--exclude", text)) return OptionError{*bad};
                return std::nullopt;
            }
            const ExcludedRangeOutcome range = ParseExcludedRange(ExcludedWithoutHexPrefixes(text));
            if (std::holds_alternative<InputError>(range)) return BadField("--exclude", text, kExcludeRule);
            // Told apart from unreadable text: both ends are valid numbers here, so the rule about
            // digits would mislead. "20-10" ends up here.
            if (std::holds_alternative<InvertedRange>(range))
                return OptionError{"The excluded range " + text + " ends before it starts.", false};
            // Adds to the list, so parsing into a recipe that already has exclusions keeps those
            // as well. This is also why the row is Repeatable: ReadOptionValues then parses each
            // value given instead of just the last.
            r.Settings.Excluded.push_back(std::get<ChecksumRange>(range));
            return std::nullopt;
        },
        .Print =
            [](const Recipe& r) {
                std::vector<std::string> ranges;
                for (std::size_t i = 0; i < r.Settings.Excluded.size(); ++i) {
                    const ChecksumRange& range = r.Settings.Excluded[i];
                    // The symbol's text is looked up by the position in Excluded, so reordering or
                    // removing ranges without their texts would pair them wrongly. A range without
                    // a symbol is written by its length whichever way it was typed: 10-13 covers
                    // four bytes and comes back as 10+4.
                    ranges.push_back(SymbolicText(r, AddressField::Exclude, i)
                                         .value_or(Hex(range.Start) + "+" + Hex(range.Length)));
                }
                return ranges;
            },
        .Status =
            [](const Recipe& r) {
                const std::size_t ranges = r.Settings.Excluded.size();
                if (ranges == 0) return std::string();
                // Names the fill even when it is 00, as excluded bytes are read as that value;
                // --fill's own status part stays empty in this case, so the fill is shown once.
                return std::to_string(ranges) + (ranges == 1 ? " range" : " ranges") + " excluded, fill " +
                       FillHex(r.Settings.Fill);
            },
    },
    OptionRow{
        .Long = "--fill",
        .Value = "HH",
        .Help = "the byte excluded bytes read as (default 00)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            const auto fill = ParseFillByte(WithoutPrefix(text));
            if (!fill) return BadField("--fill", text, kFillRule);
            r.Settings.Fill = *fill;
            return std::nullopt;
        },
        .Print =
            [](const Recipe& r) {
                if (r.Settings.Fill == std::byte{0}) return std::vector<std::string>{};
                return One(FillHex(r.Settings.Fill));
            },
        // With excluded ranges, their part names the fill.
        .Status =
            [](const Recipe& r) {
                if (!r.Settings.Excluded.empty() || r.Settings.Fill == std::byte{0}) return std::string();
                return "Fill " + FillHex(r.Settings.Fill);
            },
    },
    OptionRow{
        .Long = "--pad",
        .Help = "read a range that reaches past the data (a binary's\n"
                "end, an image's lowest or highest record) as asked,\n"
                "those bytes as the fill byte, instead of clipping it",
        .Parse = [](Recipe& r, const std::string&) -> std::optional<OptionError> {
            // The option takes no value, so the text is not looked at. Print answers with one
            // empty string rather than an empty list, since Written makes one entry for each
            // string and would otherwise drop the option.
            r.Pad = true;
            return std::nullopt;
        },
        .Print = [](const Recipe& r) { return r.Pad ? One("") : std::vector<std::string>{}; },
        .Status = [](const Recipe& r) { return std::string(r.Pad ? "Range padded" : ""); },
    },
    OptionRow{.Long = "--expect", .Value = "HEX", .Help = "with one FILE: fail unless the sum line equals HEX"},
    OptionRow{
        .Long = "--check",
        .Short = 'c',
        .Value = "LIST",
        .Help = "check the files named in LIST (lines as --one-line\n"
                "prints them; - is standard input) with the options\n"
                "of its header line, where the command line gives none",
    },
    OptionRow{.Long = "--quiet", .Help = "with --check: print no OK lines"},
    OptionRow{.Long = "--status", .Help = "with --check: print nothing; the exit status tells"},
    OptionRow{.Long = "--one-line", .Help = "one line per FILE (sum, two blanks, name) even for one"},
    OptionRow{
        .Long = "--list-header",
        .Help = "start those lines with a comment line holding the\n"
                "options that shaped the sums, which --check reads",
    },
    OptionRow{.Long = "--json", .Help = "print one JSON object per FILE (JSON Lines)"},
    OptionRow{
        .Long = "--strict",
        .Help = "fail (exit status 1) when a range holds no data,\n"
                "which is otherwise only a warning",
    },
    OptionRow{
        .Long = "--input",
        .Value = "KIND",
        .MakeHelp = InputHelp,
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            // A key or an alias ("hex", "s19"), in any case, stands as its key.
            if (const ImageFormat* format = FindInputFormat(text)) r.Input = format->Key;
            else if (SameChoice(text, kAutoInput)) r.Input = kAutoInput;
            else return NotAChoice("--input", Choices(InputKeys()), text);
            return std::nullopt;
        },
        .Print = [](const Recipe& r) { return r.Input == kBinaryInput ? std::vector<std::string>{} : One(r.Input); },
        .Json = [](const Recipe& r) -> std::variant<std::string, std::uint64_t> { return r.Input; },
        .JsonKey = "input",
    },
    OptionRow{
        .Long = "--threads",
        .Value = "N",
        .Help = "read with N threads (decimal; default: one per core\n"
                "where that pays; 1 reads everything in order)",
    },
    OptionRow{
        .Long = "--algorithm",
        .Value = "NAME",
        .MakeHelp =
            [] {
                // Put together when the help is asked for, so the names come from the algorithm
                // registry and the table holds no second list to keep in step with it.
                return "sum (the default), a CRC by its catalogue name or a model line (width=16 poly=0x1021 ... as "
                       "--list-algorithms prints them), " +
                       OtherAlgorithms() +
                       "; each unit is fed most significant byte first; --add and --form apply to the sum only";
            },
        // A name, or a model line pasted from the catalogue (it holds "=").
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            if (text.find('=') != std::string::npos) {
                // A line of --list-algorithms starts with the model's
                // aliases in brackets; the model line follows.
                std::string_view line = text;
                // For "[A, B] width=16 ..." the model line starts two characters after the ']'
                // found, past the bracket and the blank. A bracket with no "] " after it is left
                // in place, and ParseCrcModel judges the text as it stands.
                if (line.starts_with('[') && line.find("] ") != std::string_view::npos)
                    line.remove_prefix(line.find("] ") + 2);
                // ParseCrcModel gives either an error or a model. The error returns just below, so
                // the std::get after it finds a model.
                auto model = ParseCrcModel(line);
                if (const auto* error = std::get_if<CrcModelError>(&model))
                    return OptionError{"option --algorithm: " + error->Message, false};
                r.Settings.Algo = AlgorithmFromModel(std::get<CrcModel>(std::move(model)));
            } else if (const std::optional<Algorithm> found = FindAlgorithm(text)) {
                r.Settings.Algo = *found;
            } else {
                return OptionError{UnknownAlgorithmText(text), false};
            }
            return std::nullopt;
        },
        // A model of the user's own, even one with a name, is written whole.
        .Print =
            [](const Recipe& r) {
                const Algorithm& algorithm = r.Settings.Algo;
                if (IsAdditive(algorithm)) return std::vector<std::string>{};
                return One(AlgorithmText(algorithm));
            },
        .Json = [](const Recipe& r) -> std::variant<std::string, std::uint64_t> {
            return AlgorithmText(r.Settings.Algo);
        },
        .JsonKey = "algorithm",
        .Status =
            [](const Recipe& r) {
                return IsAdditive(r.Settings.Algo) ? std::string() : AlgorithmName(r.Settings.Algo);
            },
    },
    OptionRow{
        .Long = "--list-algorithms",
        .Help = "print every algorithm, one a line (a CRC as its model\n"
                "line, after its other names in brackets), and exit",
    },
    OptionRow{
        .Long = "--store",
        .Value = "HEX",
        .Help = "with one FILE: write the value of the second line\n"
                "at offset (or image address) HEX in --endian byte\n"
                "order (--add bytes for the sum; the algorithm's\n"
                "width in whole bytes otherwise), in FILE's own\n"
                "format; those bytes read as the fill byte for the\n"
                "calculation",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            // The target is created before the address is read, so the recipe holds one by then,
            // and keeps it even where the address is refused.
            Store(r);
            return Address(r, AddressField::Store, "--store", text);
        },
    },
    OptionRow{
        .Long = "--output",
        .Short = 'o',
        .Value = "FILE",
        .Help = "with --store: write the patched copy to FILE",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            Store(r).Destination = text;
            return std::nullopt;
        },
    },
    OptionRow{
        .Long = "--in-place",
        .Help = "with --store: replace FILE itself",
        .Parse = [](Recipe& r, const std::string&) -> std::optional<OptionError> {
            Store(r).InPlace = true;
            return std::nullopt;
        },
    },
    OptionRow{
        .Long = "--store-endian",
        .Value = "little|big",
        .Help = "byte order of the value --store writes and\n"
                "--verify reads (default: --endian's)",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            const auto order = ParseChoice<ByteOrder>(text, {{"little", ByteOrder::Little}, {"big", ByteOrder::Big}});
            if (!order) return NotAChoice("--store-endian", "little or big", text);
            r.StoreOrder = *order;
            return std::nullopt;
        },
        // Written only where it differs from the units' order.
        .Print =
            [](const Recipe& r) {
                // With --endian big and --store-endian big, just --endian big is written: the
                // stored value follows the units' order by default, so reading that command back
                // gives the same result.
                if (StoredOrder(r) == r.Settings.Order) return std::vector<std::string>{};
                return One(ByteOrderName(StoredOrder(r)));
            },
    },
    OptionRow{
        .Long = "--verify",
        .Value = "HEX",
        .Help = "for each FILE: compare the value stored at offset\n"
                "(or image address) HEX with the value computed with\n"
                "those bytes read as the fill byte; prints NAME: OK\n"
                "or NAME: FAILED, as --check does",
        .Parse = [](Recipe& r, const std::string& text) -> std::optional<OptionError> {
            return Address(r, AddressField::Verify, "--verify", text);
        },
    },
    OptionRow{
        .Long = "--identify",
        .Value = "FIELD",
        // A build without the binary-polynomial library says what it lacks.
        .MakeHelp =
            [] {
                std::string help = "find what the value stored at FIELD (START+N or\n"
                                   "START-END, N of 1 to 8 bytes) is: every sum\n"
                                   "and algorithm, feed and usual range is tried in\n"
                                   "each FILE, and each match printed as the command\n"
                                   "that gives it, simplest first; more FILEs of one\n"
                                   "layout rule out chance matches; END-M+N (M of N\n"
                                   "or more) is M bytes before each FILE's own end,\n"
                                   "so builds of different lengths rule them out too";
                // The leading '\n' starts a new line when FilledHelp lays the text out, so the
                // note does not run on from the sentence before it.
                if (!WideCrcSearchAvailable())
                    help += "\n(this build has no search for uncatalogued CRCs\n"
                            "of widths other than 8 and 16 bits)";
                return help;
            },
    },
    OptionRow{
        .Long = "--list-symbols",
        .Help = "print the linker symbols of FILE, an ELF file, one\n"
                "a line as ADDRESS NAME (its load address), sorted\n"
                "by address, and exit",
    },
    OptionRow{
        .Long = "--debug",
        .Help = "say on standard error which instruction set the\n"
                "kernels use (VELLOMAR_ISA=portable|sse2|avx2 may\n"
                "choose a plainer one), what each symbol named an\n"
                "address resolved to, and with --store the time\n"
                "each step took",
    },
    OptionRow{.Long = "--help", .Short = 'h', .Help = "display this help and exit"},
    OptionRow{.Long = "--version", .Short = 'V', .Help = "output version information and exit"},
};

// The orders other than --help's in which the setting options are written.
constexpr std::string_view kListedOrder[] = {"--start", "--length", "--to",        "--read",  "--add",
                                             "--endian", "--form",  "--exclude",   "--fill",  "--pad",
                                             "--algorithm", "--input", "--store-endian"};
// FindChecksums compares matches by what CommandOptions writes in this order and keeps one of
// those that come out equal. A setting that matches can differ in must be listed here, or two
// different computations would be taken for one and the later dropped.
constexpr std::string_view kCommandOrder[] = {"--input", "--algorithm", "--read", "--endian", "--add",
                                              "--form",  "--start",     "--length", "--to",   "--exclude",
                                              "--fill",  "--pad",       "--store-endian"};
// The rows named here must have a Status function, which StatusParts calls without testing for it,
// just as the rows in the two lists above must have Print.
constexpr std::string_view kStatusOrder[] = {"--algorithm", "--endian", "--form", "--exclude", "--fill", "--pad"};

// Gives one pair for each value a row prints: none for a setting at its default, two --exclude
// pairs for two excluded ranges. FindOption's result is used untested, so a name in `order` that
// no row carries would dereference a null pointer.
std::vector<std::pair<std::string, std::string>> Written(const Recipe& recipe, std::span<const std::string_view> order) {
    std::vector<std::pair<std::string, std::string>> options;
    for (const std::string_view name : order)
        for (std::string& value : FindOption(name)->Print(recipe)) options.emplace_back(name, std::move(value));
    return options;
}

} // namespace

// Gives the shortest text that --algorithm reads back as the same algorithm. The name alone will
// do only if looking it up returns an equal algorithm: a model the user named CRC-32 but gave
// another polynomial fails that test and is written as its whole model line. An algorithm without
// a CRC model falls back to its name.
std::string AlgorithmText(const Algorithm& algorithm) {
    const std::string name = AlgorithmName(algorithm);
    const std::optional<Algorithm> found = FindAlgorithm(name);
    const CrcModel* model = ModelOf(algorithm);
    return found && *found == algorithm ? name : model ? ModelLine(*model) : name;
}

// Takes off one "0x" or "0X" if something follows it: "0x1F" becomes "1F", while "0x" alone stays
// as it is, so it reaches the parser as text with an 'x' in it rather than as an empty field.
std::string WithoutHexPrefix(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    return std::string(text);
}

// Both ends may carry a prefix, so the text is cut at the first '-' or '+' and put together again
// around the same sign: "0x10-0x1F" becomes "10-1F" and "0x100+0x10" becomes "100+10". Any further
// sign stays in the second part, and the result is still unchecked; ParseExcludedRange decides
// whether it is a range.
std::string ExcludedWithoutHexPrefixes(const std::string& text) {
    const std::size_t split = text.find_first_of("-+");
    if (split == std::string::npos) return WithoutPrefix(text);
    return WithoutPrefix(text.substr(0, split)) + text[split] + WithoutPrefix(text.substr(split + 1));
}

// Builds the message around the option and the text as typed, with `rule` as its last part, so
// callers pass a rule that reads as the end of a sentence.
OptionError FieldError(std::string_view option, const std::string& text, std::string_view rule) {
    return {std::string(kInputErrorText) + " (" + std::string(option) + " \"" + text + "\"): " + std::string(rule),
            false};
}

OptionError FieldError(std::string_view option, const std::string& text) {
    return FieldError(option, text, kHexFieldRuleText);
}

std::span<const OptionRow> OptionTable() { return kRows; }

// Finds a row by its long name or by a dash and its letter, and gives nullptr for anything else,
// including a letter with its value attached ("-s10"). The pointer leads into kRows, which lasts
// as long as the program; ReadOptionValues relies on this when it recognises rows by their
// address.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kRows)
        if (name == row.Long || (row.Short && name.size() == 2 && name[0] == '-' && name[1] == row.Short)) return &row;
    return nullptr;
}

std::string OptionHelp() {
    constexpr std::size_t kHelpColumn = 25;
    std::string text;
    for (const OptionRow& row : kRows) {
        // "  -s, " is six characters wide, as are the blanks that replace it, so the long names
        // start in one column with or without a short letter.
        std::string names = row.Short ? std::string("  -") + row.Short + ", " : std::string(6, ' ');
        names += row.Long;
        if (!row.Value.empty()) names.append(" ").append(row.Value);
        // Built help is wrapped by FilledHelp and takes the place of row.Help, which is not looked
        // at for such a row.
        if (row.MakeHelp) {
            text += FilledHelp(std::move(names), row.MakeHelp());
            continue;
        }
        // "  -l, --length HEX" has 18 characters and gets 7 blanks to reach column 25. "
        // --form sum|twos|ones" has 26, so it gets two, and its first help line starts further
        // right than the rest.
        names.append(names.size() + 2 <= kHelpColumn ? kHelpColumn - names.size() : 2, ' ');
        text += names;
        std::string_view help = row.Help;
        // Each '\n' in the fixed text is followed by 25 blanks to bring the next line under the
        // first. The last piece has no '\n' of its own and is added after the loop.
        for (std::size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1))
            text += std::string(help.substr(0, end)) + "\n" + std::string(kHelpColumn, ' ');
        text += std::string(help) + "\n";
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> ListedOptions(const Recipe& recipe) {
    return Written(recipe, kListedOrder);
}

std::vector<std::pair<std::string, std::string>> CommandOptions(const Recipe& recipe) {
    return Written(recipe, kCommandOrder);
}

std::vector<JsonSetting> JsonSettings(const Recipe& recipe) {
    std::vector<JsonSetting> settings;
    // The settings come in the order of the table, not of a separate list, so moving a row changes
    // the order here too. Rows marked SumOnly are passed over for other algorithms, where a sum's
    // width or form would say nothing about the value.
    for (const OptionRow& row : kRows)
        if (row.Json && (!row.SumOnly || IsAdditive(recipe.Settings.Algo))) settings.push_back({std::string(row.JsonKey), row.Json(recipe)});
    return settings;
}

std::vector<StatusPart> StatusParts(const Recipe& recipe) {
    // An empty text means there is nothing to say, so a setting left at its default adds no part.
    std::vector<StatusPart> parts;
    for (const std::string_view name : kStatusOrder)
        if (std::string text = FindOption(name)->Status(recipe); !text.empty())
            parts.push_back({FindOption(name)->Long, std::move(text)});
    return parts;
}

// Pairs each word with its row, without parsing values or touching a recipe; the values go on to
// ReadOptionValues or ParseOptions. Both "--start=10" and "--start" followed by "10" are read, and
// a short name takes its value as the next word. The first word that does not fit ends the reading
// with an error.
std::variant<OptionValues, OptionError> ReadOptionWords(std::span<const std::string> words) {
    OptionValues values;
    for (std::size_t at = 0; at < words.size(); ++at) {
        std::string name = words[at];
        std::optional<std::string> value;
        // Cut at the first '=' alone, so a value may hold others: "--algorithm=width=16
        // poly=0x1021" gives the name --algorithm and the value "width=16 poly=0x1021". The value
        // is copied out before the name is shortened, which would otherwise discard it.
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRow* row = FindOption(name);
        // Having a Print function marks the options that may appear in such a list: those that
        // shape the calculation and can be written back. --check, --store or --json have none and
        // are refused like an unknown name.
        if (!row || !row->Print) return OptionError{"The following argument was not expected: " + words[at], true};
        // An option without a value gets an empty text, so the word after it is read as the next
        // option and not swallowed.
        if (!value && row->Value.empty()) value.emplace();
        if (!value) {
            if (at + 1 == words.size()) return OptionError{std::string(row->Long) + ": 1 required TEXT missing", true};
            // Takes the next word whatever it looks like, even one that starts with a dash, and
            // moves `at` past it so that the loop does not read it again as an option.
            value = words[++at];
        }
        values.emplace_back(row, std::move(*value));
    }
    return values;
}

// Goes through the table and, for each row, through the values given for it, so the order typed
// matters just among values of one option. Of an option that is not Repeatable the last value
// counts, and earlier ones are not even parsed: --start zz --start 10 starts at 10. On an error
// the recipe keeps what the rows above have already set, so a caller should not go on with it.
std::optional<OptionError> ReadOptionValues(Recipe& recipe, const OptionValues& values) {
    for (const OptionRow& row : kRows) {
        // Options such as --expect or --threads have no Parse; their values are passed over here
        // without an error.
        if (!row.Parse) continue;
        const std::string* last = nullptr;
        for (const auto& [option, text] : values) {
            if (option != &row) continue;
            if (!row.Repeatable) {
                last = &text;
                continue;
            }
            if (auto bad = row.Parse(recipe, text)) return bad;
        }
        if (last)
            if (auto bad = row.Parse(recipe, *last)) return bad;
    }
    return std::nullopt;
}

std::optional<OptionError> ParseOptions(Recipe& recipe, const OptionValues& values) {
    // Compares the row's long name, so an option typed by its letter counts as well: -l and -t
    // together are refused just like --length and --to.
    const auto given = [&](std::string_view name) {
        return std::any_of(values.begin(), values.end(), [&](const auto& value) { return value.first->Long == name; });
    };
    // Checked before anything is parsed, so this refusal leaves the recipe untouched. Parsing
    // could not notice the clash, as the two options set separate fields.
    if (given("--length") && given("--to")) return OptionError{kLengthWithToText, true};
    if (auto bad = ReadOptionValues(recipe, values)) return bad;
    // Has to wait until the values are read, since --algorithm may be among them. Only options in
    // `values` are refused: a width or form the recipe already held is let through, and Print
    // leaves it out for such an algorithm.
    if (!IsAdditive(recipe.Settings.Algo)) {
        // These shape the additive sum only; another algorithm's value has
        // its own width and form.
        const std::string name = AlgorithmName(recipe.Settings.Algo);
        if (given("--add")) return OptionError{"--add does not apply to --algorithm " + name, false};
        if (given("--form")) return OptionError{"--form does not apply to --algorithm " + name, false};
    }
    return std::nullopt;
}

} // namespace vellomar
