#include "CommandLine.h"

#include "OpenInput.h"
#include "Options.h"

#include "vellomar/ExclusionEntry.h"
#include "vellomar/HexDigits.h"
#include "vellomar/Identify.h"
#include "vellomar/RangeEntry.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace vellomar::cli {

namespace {

// What one option was given, as typed, before any of it is checked.
struct Typed {
    CLI::Option* Option = nullptr;
    std::string Text;               // the last occurrence's
    std::vector<std::string> Texts; // every occurrence's, for a repeatable option
    bool Flag = false;
};

// The option table's rows, registered with CLI11 by their names; --help
// describes them from the same rows (HelpText.cpp).
struct Parser {
    CLI::App App{"", "vellomar-sum"};
    std::span<const OptionRow> Rows = OptionTable();
    std::vector<Typed> Given = std::vector<Typed>(Rows.size()); // by row; never resized
    std::vector<std::string> Files;

    Parser() {
        // The help and version texts are our own, so CLI11's are switched off.
        App.set_help_flag();
        // A name starting with "/" is a file on every system, never an option.
        App.allow_windows_style_options(false);
        App.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        for (std::size_t i = 0; i < Rows.size(); ++i) {
            const OptionRow& row = Rows[i];
            Typed& typed = Given[i];
            const std::string names =
                (row.Short ? std::string("-") + row.Short + "," : std::string()) + std::string(row.Long);
            if (row.Value.empty()) typed.Option = App.add_flag(names, typed.Flag);
            else if (row.Repeatable)
                typed.Option = App.add_option(names, typed.Texts)
                                   ->allow_extra_args(false)
                                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            else typed.Option = App.add_option(names, typed.Text);
        }
        Of("--check").Option->type_name("LIST");
        App.add_option("FILE", Files);
    }

    Typed& Of(std::string_view name) {
        for (std::size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Long == name) return Given[i];
        throw std::logic_error("no option " + std::string(name));
    }
    bool Has(std::string_view name) { return Of(name).Option->count() > 0; }
    const std::string& Text(std::string_view name) { return Of(name).Text; }
    bool Flag(std::string_view name) { return Of(name).Flag; }

    // The values of the options given that make up the recipe.
    OptionValues RecipeValues() const {
        OptionValues values;
        for (std::size_t i = 0; i < Rows.size(); ++i) {
            const Typed& typed = Given[i];
            if (!Rows[i].Parse || typed.Option->count() == 0) continue;
            if (Rows[i].Value.empty()) values.emplace_back(&Rows[i], std::string());
            else if (Rows[i].Repeatable)
                for (const std::string& text : typed.Texts) values.emplace_back(&Rows[i], text);
            else values.emplace_back(&Rows[i], typed.Text);
        }
        return values;
    }
};

UsageError Usage(const OptionError& error) { return {error.Message, error.ShowUsage}; }

constexpr const char* kExpectRule = "hexadecimal digits only (0–9, A–F).";

} // namespace

std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string> given) {
    // No option's value is a word that starts with "--": that word is the
    // next option, as in "--check --quiet LIST" (the order of the coreutils,
    // whose --check is a switch). --check so followed takes its LIST from
    // the FILE operand; any other option lacks its value. A value that
    // starts with "--" can still be given as --opt=VALUE.
    std::vector<std::string> args(given.begin(), given.end());
    bool checkFromFile = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& word = args[at];
        if (word == "--") break;
        const OptionRow* row = word.rfind("--", 0) == 0 || word.size() == 2 ? FindOption(word) : nullptr;
        if (!row || row->Value.empty()) continue;
        const bool followed = at + 1 < args.size() && args[at + 1].rfind("--", 0) == 0;
        if (!followed) {
            ++at; // the value
            continue;
        }
        if (row->Long != "--check") return UsageError{std::string(row->Long) + ": 1 required TEXT missing"};
        checkFromFile = true;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(at--));
    }
    Parser parser;
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        parser.App.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return UsageError{e.what()};
    }
    const std::vector<std::string>& files = parser.Files;
    CommandLine line;
    line.Help = parser.Flag("--help");
    line.Version = parser.Flag("--version");
    line.ListAlgorithms = parser.Flag("--list-algorithms");
    if (line.Help || line.Version || line.ListAlgorithms) return line;
    if (parser.Flag("--list-symbols")) {
        if (files.size() != 1 || files[0] == "-")
            return UsageError{"--list-symbols needs exactly one FILE, an ELF file, not standard input"};
        line.ListSymbols = true;
        line.Files = files;
        return line;
    }

    const bool json = parser.Flag("--json"), oneLine = parser.Flag("--one-line"),
               listHeader = parser.Flag("--list-header"), inPlace = parser.Flag("--in-place");
    // The shape of the command first, then each value, in the order of --help.
    if (parser.Has("--length") && parser.Has("--to")) return UsageError{kLengthWithToText};
    if (checkFromFile && parser.Has("--check"))
        return UsageError{"--check takes one LIST; it is given twice"};
    const bool checking = parser.Has("--check") || checkFromFile;
    if (checking) {
        if (checkFromFile && files.size() != 1) return UsageError{"--check takes one LIST, the one FILE operand"};
        if (!checkFromFile && !files.empty())
            return UsageError{"--check takes the files from LIST; no FILE may be given"};
        if (parser.Has("--expect")) return UsageError{"--expect cannot be combined with --check"};
        if (oneLine) return UsageError{"--check prints its own lines; --one-line does not apply"};
        if (listHeader) return UsageError{"--list-header goes with the lists that FILEs give, not with --check"};
        if (json && (parser.Flag("--quiet") || parser.Flag("--status")))
            return UsageError{"--quiet and --status go with lines, not with --json"};
        line.CheckList = checkFromFile ? files.front() : parser.Text("--check");
    } else if (files.empty()) {
        return UsageError{"no FILE given"};
    } else if ((parser.Flag("--quiet") || parser.Flag("--status")) && !parser.Has("--verify")) {
        return UsageError{"--quiet and --status go with --check or --verify"};
    }
    if (parser.Has("--verify")) {
        for (const char* name : {"--store", "--check", "--expect", "--identify"})
            if (parser.Has(name) || (checkFromFile && std::string_view(name) == "--check"))
                return UsageError{std::string("--verify checks a stored value; ") + name + " does not go with it"};
        if (listHeader || oneLine) return UsageError{"--verify prints its own lines; --list-header and --one-line do not apply"};
        if (json && (parser.Flag("--quiet") || parser.Flag("--status")))
            return UsageError{"--quiet and --status go with lines, not with --json"};
    }
    if (listHeader && json) return UsageError{"--list-header goes with lines, not with --json"};
    if (parser.Has("--expect") && files.size() != 1) return UsageError{"--expect needs exactly one FILE"};
    if (parser.Has("--identify")) {
        // The search tries every algorithm, feed and form itself.
        for (const char* name : {"--algorithm", "--read", "--add", "--form", "--endian", "--exclude", "--fill",
                                 "--expect", "--store", "--check"})
            if (parser.Has(name) || (checkFromFile && std::string_view(name) == "--check"))
                return UsageError{std::string("--identify tries every setting; ") + name + " does not go with it"};
        if (oneLine) return UsageError{"--identify prints its own lines; --one-line does not apply"};
        if (std::find(files.begin(), files.end(), "-") != files.end())
            return UsageError{"--identify reads each FILE whole; name the files, not standard input"};
        const std::string& text = parser.Text("--identify");
        if (IsSymbolicRange(text)) {
            // Its size is checked once its symbols are resolved.
            if (const auto bad = ReadSymbolicRange(line, AddressField::Identify, "--identify", text))
                return UsageError{*bad, false};
        } else {
            if (text.find_first_of("+-") == std::string::npos &&
                std::holds_alternative<std::uint64_t>(ParseHexField(WithoutHexPrefix(text))))
                return UsageError{"option --identify: \"" + text + "\" gives where the field starts but not its " +
                                      "size: " + text + "+1 to " + text + "+8 for a value of 1 to 8 bytes (" + text +
                                      "+4 for a 32-bit CRC)",
                                  false};
            const ExcludedRangeOutcome field = ParseExcludedRange(ExcludedWithoutHexPrefixes(text));
            if (std::holds_alternative<InputError>(field)) return Usage(FieldError("--identify", text));
            if (std::holds_alternative<InvertedRange>(field))
                return UsageError{"The field " + text + " ends before it starts.", false};
            const ChecksumRange range = std::get<ChecksumRange>(field);
            if (range.Length < 1 || range.Length > 8)
                return UsageError{"option --identify: the stored value takes 1 to 8 bytes, not " +
                                      std::to_string(range.Length),
                                  false};
            // A field that no file can hold (its end past the last address)
            // is refused as the engine would refuse it, before any file is read.
            try {
                CheckIdentifyField({range.Start, static_cast<unsigned>(range.Length), std::nullopt});
            } catch (const IdentifyFieldError& e) {
                return Usage(FieldError("--identify", text, std::string(e.what()) + "."));
            }
            line.Identify = range;
        }
    }
    if (parser.Has("--store")) {
        if (checking) return UsageError{"--store cannot be combined with --check"};
        if (listHeader) return UsageError{"--list-header cannot be combined with --store"};
        if (files.size() != 1) return UsageError{"--store needs exactly one FILE"};
        if (files[0] == "-") return UsageError{"--store needs exactly one FILE, not standard input"};
        if (parser.Has("--output") == inPlace)
            return UsageError{"--store needs either -o FILE for the patched copy or --in-place"};
    } else if (parser.Has("--output") || inPlace) {
        return UsageError{"-o and --in-place go with --store"};
    }

    // The recipe's options through their rows, then the command line's own.
    if (const std::optional<OptionError> bad = ParseOptions(line, parser.RecipeValues())) return Usage(*bad);
    if (line.Store && line.Store->InPlace) line.Store->Destination = files[0];
    if (parser.Has("--expect")) {
        const std::string& text = parser.Text("--expect");
        if (!NormalizedHex(WithoutHexPrefix(text))) return Usage(FieldError("--expect", text, kExpectRule));
        line.Expect = WithoutHexPrefix(text);
    }
    line.InputGiven = parser.Has("--input");
    // An image's records are read twice (checked, then summed), so it must
    // be a file; standard input can only be read once.
    if (IsImageInput(line.Input) && std::find(files.begin(), files.end(), "-") != files.end())
        return UsageError{"an Intel HEX, S-record or ELF image cannot be read from standard input; name the file"};

    if (parser.Has("--threads")) {
        // A count, so decimal like any count of threads; 1 to 1024.
        const std::string& text = parser.Text("--threads");
        unsigned threads = 0;
        const bool digits = !text.empty() && text.size() <= 4 &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) threads = static_cast<unsigned>(std::stoul(text));
        if (threads < 1 || threads > 1024)
            return UsageError{"option --threads takes a number of threads from 1 to 1024, not \"" + text + "\""};
        line.Threads = threads;
    }
    if (!checkFromFile) line.Files = files;
    line.Debug = parser.Flag("--debug");
    line.Json = json;
    line.Strict = parser.Flag("--strict");
    line.ListHeader = listHeader;
    line.OneLine = oneLine || listHeader; // a header heads a list
    line.Quiet = parser.Flag("--quiet");
    line.Status = parser.Flag("--status");
    for (const OptionRow& row : OptionTable())
        if (row.Print && parser.Has(row.Long)) line.Given.insert(std::string(row.Long));
    return line;
}

} // namespace vellomar::cli
