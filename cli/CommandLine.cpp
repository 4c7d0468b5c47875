#include "CommandLine.h"

#include "vellomar/Algorithm.h"
#include "vellomar/ExclusionEntry.h"
#include "vellomar/HexDigits.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace vellomar::cli {

namespace {

// Every option as the user typed it, before any of it is checked.
struct Typed {
    std::string Start, Length, To, Read = "1", Add = "1", Endian = "little", Form = "sum", Fill = "00", Expect, Check,
        Threads, Input = "binary", Algorithm = "sum", Store, Output, Identify;
    std::vector<std::string> Exclude, Files;
    bool OneLine = false, Json = false, Strict = false, ListHeader = false, Quiet = false, Status = false,
         Debug = false, ListAlgorithms = false, Help = false, Version = false, InPlace = false;
};

// The options are declared once, here; --help describes them in HelpText.cpp.
struct Parser {
    CLI::App App{"", "vellomar-sum"};
    Typed T;
    CLI::Option *Start, *Length, *To, *Expect, *Check, *Threads, *Add, *Form, *Store, *Output, *Identify, *Read, *Endian,
        *Exclude, *Fill, *Algorithm, *Input;

    Parser() {
        // The help and version texts are our own, so CLI11's are switched off.
        App.set_help_flag();
        // A name starting with "/" is a file on every system, never an option.
        App.allow_windows_style_options(false);
        App.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        Start = App.add_option("-s,--start", T.Start);
        Length = App.add_option("-l,--length", T.Length);
        To = App.add_option("-t,--to", T.To);
        Read = App.add_option("-r,--read", T.Read);
        Add = App.add_option("-a,--add", T.Add);
        Endian = App.add_option("--endian", T.Endian);
        Form = App.add_option("--form", T.Form);
        Exclude = App.add_option("--exclude", T.Exclude)
                      ->allow_extra_args(false)
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        Fill = App.add_option("--fill", T.Fill);
        Expect = App.add_option("--expect", T.Expect);
        Check = App.add_option("-c,--check", T.Check)->type_name("LIST");
        App.add_flag("--one-line", T.OneLine);
        App.add_flag("--json", T.Json);
        App.add_flag("--strict", T.Strict);
        App.add_flag("--list-header", T.ListHeader);
        App.add_flag("--quiet", T.Quiet);
        App.add_flag("--status", T.Status);
        Threads = App.add_option("--threads", T.Threads);
        Input = App.add_option("--input", T.Input);
        App.add_flag("--debug", T.Debug);
        Algorithm = App.add_option("--algorithm", T.Algorithm);
        App.add_flag("--list-algorithms", T.ListAlgorithms);
        Store = App.add_option("--store", T.Store);
        Output = App.add_option("-o,--output", T.Output);
        App.add_flag("--in-place", T.InPlace);
        Identify = App.add_option("--identify", T.Identify);
        App.add_flag("-h,--help", T.Help);
        App.add_flag("-V,--version", T.Version);
        App.add_option("FILE", T.Files);
    }
};

// Linker maps and scripts write addresses as 0x..., so every hexadecimal
// option takes that prefix; the window's fields do not.
std::string WithoutPrefix(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    return std::string(text);
}

// START-END or START+LENGTH with a prefix allowed on each number.
std::string ExcludedWithoutPrefixes(const std::string& text) {
    const std::size_t split = text.find_first_of("-+");
    if (split == std::string::npos) return WithoutPrefix(text);
    return WithoutPrefix(text.substr(0, split)) + text[split] + WithoutPrefix(text.substr(split + 1));
}

// "Input error!", the option and its text, and the rule the text broke.
UsageError BadField(const std::string& option, const std::string& text, const std::string& rule = kHexFieldRuleText) {
    return {std::string(kInputErrorText) + " (" + option + " \"" + text + "\"): " + rule, false};
}

const std::string kExcludeRule = std::string("START-END or START+LENGTH, each ") + kHexFieldRuleText;
constexpr const char* kFillRule = "hexadecimal digits only (0–9, A–F), 00 to FF.";
constexpr const char* kExpectRule = "hexadecimal digits only (0–9, A–F).";

std::optional<UnitWidth> ParseWidth(std::string_view text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
    return UnitWidthFromBytes(static_cast<unsigned>(text[0] - '0'));
}

template <typename Choice>
std::optional<Choice> ParseChoice(std::string_view text, std::initializer_list<std::pair<std::string_view, Choice>> names) {
    for (const auto& [name, choice] : names)
        if (text == name) return choice;
    return std::nullopt;
}

} // namespace

std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string> args) {
    Parser parser;
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        parser.App.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return UsageError{e.what()};
    }
    const Typed& t = parser.T;
    CommandLine line;
    line.Help = t.Help;
    line.Version = t.Version;
    line.ListAlgorithms = t.ListAlgorithms;
    if (line.Help || line.Version || line.ListAlgorithms) return line;

    // The shape of the command first, then each value, in the order of --help.
    if (parser.Length->count() && parser.To->count()) return UsageError{"--length and --to cannot be combined"};
    if (parser.Check->count()) {
        if (!t.Files.empty()) return UsageError{"--check takes the files from LIST; no FILE may be given"};
        if (parser.Expect->count()) return UsageError{"--expect cannot be combined with --check"};
        if (t.Json || t.OneLine) return UsageError{"--check prints its own lines; --json and --one-line do not apply"};
        if (t.ListHeader) return UsageError{"--list-header goes with the lists that FILEs give, not with --check"};
        line.CheckList = t.Check;
    } else if (t.Files.empty()) {
        return UsageError{"no FILE given"};
    } else if (t.Quiet || t.Status) {
        return UsageError{"--quiet and --status go with --check"};
    }
    if (t.ListHeader && t.Json) return UsageError{"--list-header goes with lines, not with --json"};
    if (parser.Expect->count() && t.Files.size() != 1) return UsageError{"--expect needs exactly one FILE"};
    if (parser.Identify->count()) {
        // The search tries every algorithm, feed and form itself.
        for (const auto& [option, name] : {std::pair{parser.Algorithm, "--algorithm"}, {parser.Read, "--read"},
                                           {parser.Add, "--add"}, {parser.Form, "--form"}, {parser.Endian, "--endian"},
                                           {parser.Exclude, "--exclude"}, {parser.Fill, "--fill"},
                                           {parser.Expect, "--expect"}, {parser.Store, "--store"},
                                           {parser.Check, "--check"}})
            if (option->count()) return UsageError{std::string("--identify tries every setting; ") + name + " does not go with it"};
        if (t.OneLine) return UsageError{"--identify prints its own lines; --one-line does not apply"};
        if (std::find(t.Files.begin(), t.Files.end(), "-") != t.Files.end())
            return UsageError{"--identify reads each FILE whole; name the files, not standard input"};
        const ExcludedRangeOutcome field = ParseExcludedRange(t.Identify);
        if (std::holds_alternative<InputError>(field)) return BadField("--identify", t.Identify);
        if (std::holds_alternative<InvertedRange>(field))
            return UsageError{"The field " + t.Identify + " ends before it starts.", false};
        const ChecksumRange range = std::get<ChecksumRange>(field);
        if (range.Length != 1 && range.Length != 2 && range.Length != 4 && range.Length != 8)
            return UsageError{"option --identify: the stored value takes 1, 2, 4 or 8 bytes, not " +
                                  std::to_string(range.Length),
                              false};
        line.Identify = range;
    }
    if (parser.Store->count()) {
        if (parser.Check->count()) return UsageError{"--store cannot be combined with --check"};
        if (t.ListHeader) return UsageError{"--list-header cannot be combined with --store"};
        if (t.Files.size() != 1 || t.Files[0] == "-") return UsageError{"--store needs exactly one FILE, not standard input"};
        if (parser.Output->count() == t.InPlace)
            return UsageError{"--store needs either -o FILE for the patched copy or --in-place"};
    } else if (parser.Output->count() || t.InPlace) {
        return UsageError{"-o and --in-place go with --store"};
    }

    const auto field = [](const std::string& option, const std::string& text,
                          std::optional<std::uint64_t>& into) -> std::optional<UsageError> {
        const FieldValue value = ParseHexField(WithoutPrefix(text));
        if (std::holds_alternative<InputError>(value)) return BadField(option, text);
        into = std::get<std::uint64_t>(value);
        return std::nullopt;
    };
    if (parser.Start->count())
        if (auto bad = field("--start", t.Start, line.Start)) return *bad;
    if (parser.Length->count())
        if (auto bad = field("--length", t.Length, line.Length)) return *bad;
    if (parser.To->count())
        if (auto bad = field("--to", t.To, line.To)) return *bad;
    if (line.To && std::holds_alternative<InvertedRange>(RangeFromFields(line.Start.value_or(0), *line.To, RangeMode::To)))
        return UsageError{kInvertedRangeText, false};

    const auto read = ParseWidth(t.Read);
    if (!read) return UsageError{"option --read takes 1, 2, 4 or 8, not \"" + t.Read + "\""};
    line.Settings.Read = *read;
    const auto add = ParseWidth(t.Add);
    if (!add) return UsageError{"option --add takes 1, 2, 4 or 8, not \"" + t.Add + "\""};
    line.Add = *add;
    const auto order = ParseChoice<ByteOrder>(t.Endian, {{"little", ByteOrder::Little}, {"big", ByteOrder::Big}});
    if (!order) return UsageError{"option --endian takes little or big, not \"" + t.Endian + "\""};
    line.Settings.Order = *order;
    const auto form = ParseChoice<SumForm>(
        t.Form, {{"sum", SumForm::Sum}, {"twos", SumForm::TwosComplement}, {"ones", SumForm::OnesComplement}});
    if (!form) return UsageError{"option --form takes sum, twos or ones, not \"" + t.Form + "\""};
    line.Form = *form;

    for (const std::string& text : t.Exclude) {
        const ExcludedRangeOutcome range = ParseExcludedRange(ExcludedWithoutPrefixes(text));
        if (std::holds_alternative<InputError>(range)) return BadField("--exclude", text, kExcludeRule);
        if (std::holds_alternative<InvertedRange>(range))
            return UsageError{"The excluded range " + text + " ends before it starts.", false};
        line.Settings.Excluded.push_back(std::get<ChecksumRange>(range));
    }
    const auto fill = ParseFillByte(WithoutPrefix(t.Fill));
    if (!fill) return BadField("--fill", t.Fill, kFillRule);
    line.Settings.Fill = *fill;

    if (parser.Store->count()) {
        std::optional<std::uint64_t> address;
        if (auto bad = field("--store", t.Store, address)) return *bad;
        line.Store = StoreTarget{*address, t.InPlace ? t.Files[0] : t.Output, t.InPlace};
    }
    if (parser.Expect->count()) {
        if (!NormalizedHex(WithoutPrefix(t.Expect))) return BadField("--expect", t.Expect, kExpectRule);
        line.Expect = WithoutPrefix(t.Expect);
    }
    // A name, or a model line pasted from the catalogue (it holds "=").
    if (t.Algorithm.find('=') != std::string::npos) {
        auto model = ParseCrcModel(t.Algorithm);
        if (const auto* error = std::get_if<CrcModelError>(&model))
            return UsageError{"option --algorithm: " + error->Message, false};
        line.Settings.Algo = AlgorithmFromModel(std::get<CrcModel>(std::move(model)));
    } else if (const std::optional<Algorithm> found = FindAlgorithm(t.Algorithm)) {
        line.Settings.Algo = *found;
    } else {
        return UsageError{"option --algorithm: no algorithm is named \"" + t.Algorithm +
                              "\"; vellomar-sum --list-algorithms lists them",
                          false};
    }
    if (!IsAdditive(line.Settings.Algo)) {
        // These shape the additive sum only; another algorithm's value has
        // its own width and form.
        const std::string name = AlgorithmName(line.Settings.Algo);
        if (parser.Add->count()) return UsageError{"--add does not apply to --algorithm " + name, false};
        if (parser.Form->count()) return UsageError{"--form does not apply to --algorithm " + name, false};
    }

    const auto input = ParseChoice<InputKind>(t.Input, {{"binary", InputKind::Binary},
                                                        {"ihex", InputKind::IntelHex},
                                                        {"srec", InputKind::SRecord},
                                                        {"auto", InputKind::Auto}});
    if (!input) return UsageError{"option --input takes binary, ihex, srec or auto, not \"" + t.Input + "\""};
    line.Input = *input;
    line.InputGiven = parser.Input->count() > 0;
    // An image's records are read twice (checked, then summed), so it must
    // be a file; standard input can only be read once.
    if ((line.Input == InputKind::IntelHex || line.Input == InputKind::SRecord) &&
        std::find(t.Files.begin(), t.Files.end(), "-") != t.Files.end())
        return UsageError{"an Intel HEX or S-record image cannot be read from standard input; name the file"};

    if (parser.Threads->count()) {
        // A count, so decimal like any count of threads; 1 to 1024.
        unsigned threads = 0;
        const bool digits = !t.Threads.empty() && t.Threads.size() <= 4 &&
                            std::all_of(t.Threads.begin(), t.Threads.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) threads = static_cast<unsigned>(std::stoul(t.Threads));
        if (threads < 1 || threads > 1024)
            return UsageError{"option --threads takes a number of threads from 1 to 1024, not \"" + t.Threads + "\""};
        line.Threads = threads;
    }
    line.Files = t.Files;
    line.OneLine = t.OneLine;
    line.Debug = t.Debug;
    line.Json = t.Json;
    line.Strict = t.Strict;
    line.ListHeader = t.ListHeader;
    line.OneLine = line.OneLine || t.ListHeader; // a header heads a list
    line.Quiet = t.Quiet;
    line.Status = t.Status;
    for (const char* option : {"--start", "--length", "--to", "--read", "--add", "--endian", "--form", "--exclude",
                               "--fill", "--algorithm", "--input"})
        if (parser.App.get_option(option)->count()) line.Given.insert(option);
    return line;
}

const char* InputName(InputKind input) {
    switch (input) {
    case InputKind::Binary: break;
    case InputKind::IntelHex: return "ihex";
    case InputKind::SRecord: return "srec";
    case InputKind::Auto: return "auto";
    }
    return "binary";
}

ChecksumRange RequestedRange(const CommandLine& line) {
    const std::uint64_t start = line.Start.value_or(0);
    if (line.Length) return {start, *line.Length};
    if (line.To) return std::get<ChecksumRange>(RangeFromFields(start, *line.To, RangeMode::To));
    // To the end of the file, however large; the pass clips it there.
    return {start, UINT64_MAX};
}

} // namespace vellomar::cli
