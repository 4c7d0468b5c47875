#include "ListHeader.h"

#include "vellomar/Algorithm.h"
#include "vellomar/CrcModel.h"
#include "vellomar/FormatHex.h"

namespace vellomar::cli {

namespace {

constexpr std::string_view kHeaderStart = "# vellomar-sum";

std::string Hex(std::uint64_t value) { return FormatHex(value, 1); }

// The header's words: split at blanks, a word in single quotes kept whole.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r') {
            ++at;
            continue;
        }
        if (text[at] == '\'') {
            const std::size_t end = std::min(text.find('\'', at + 1), text.size());
            words.emplace_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \t\r", at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

} // namespace

std::vector<std::pair<std::string, std::string>> SumOptions(const CommandLine& line) {
    std::vector<std::pair<std::string, std::string>> options;
    const bool additive = IsAdditive(line.Settings.Algo);
    if (line.Start) options.emplace_back("--start", Hex(*line.Start));
    if (line.Length) options.emplace_back("--length", Hex(*line.Length));
    if (line.To) options.emplace_back("--to", Hex(*line.To));
    if (line.Settings.Read != UnitWidth::One)
        options.emplace_back("--read", std::to_string(UnitBytes(line.Settings.Read)));
    if (additive && line.Add != UnitWidth::One) options.emplace_back("--add", std::to_string(UnitBytes(line.Add)));
    if (line.Settings.Order != ByteOrder::Little) options.emplace_back("--endian", ByteOrderName(line.Settings.Order));
    if (additive && line.Form != SumForm::Sum) options.emplace_back("--form", SumFormName(line.Form));
    for (const ChecksumRange& range : line.Settings.Excluded)
        options.emplace_back("--exclude", Hex(range.Start) + "+" + Hex(range.Length));
    if (line.Settings.Fill != std::byte{0})
        options.emplace_back("--fill", FormatHex(std::to_integer<unsigned>(line.Settings.Fill), 2));
    if (!additive) {
        // A model of the user's own, even one with a name, is written whole.
        const std::string name = AlgorithmName(line.Settings.Algo);
        const std::optional<Algorithm> found = FindAlgorithm(name);
        const bool catalogued = found && *found == line.Settings.Algo;
        options.emplace_back("--algorithm", catalogued ? name : ModelLine(*ModelOf(line.Settings.Algo)));
    }
    if (line.Input != InputKind::Binary) options.emplace_back("--input", InputName(line.Input));
    return options;
}

std::string ListHeaderLine(const CommandLine& line) {
    std::string text(kHeaderStart);
    for (const auto& [option, value] : SumOptions(line)) {
        const bool quoted = value.find_first_of(" \t") != std::string::npos;
        text += ' ' + option + ' ' + (quoted ? '\'' + value + '\'' : value);
    }
    return text;
}

bool IsListHeader(std::string_view row) {
    return row.substr(0, kHeaderStart.size()) == kHeaderStart &&
           (row.size() == kHeaderStart.size() || row[kHeaderStart.size()] == ' ' || row[kHeaderStart.size()] == '\r');
}

std::variant<HeaderSettings, std::string> ApplyListHeader(std::string_view header, const CommandLine& given) {
    std::vector<std::string> args = Words(header.substr(kHeaderStart.size()));
    args.insert(args.end(), {"--check", "-"});
    auto parsed = ParseCommandLine(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) return usage->Message;
    const CommandLine& listed = std::get<CommandLine>(parsed);
    const auto listedOptions = SumOptions(listed);

    HeaderSettings result{given, {}};
    CommandLine& line = result.Line;
    // Takes the header's setting of the options in `group`, unless the
    // command line gave one of them: then notes each the header set.
    const auto take = [&](std::initializer_list<const char*> group, auto&& apply) {
        bool ours = false;
        for (const char* option : group) ours = ours || given.Given.count(option);
        if (!ours) {
            apply();
            return;
        }
        for (const auto& [option, value] : listedOptions)
            for (const char* member : group)
                if (option == member)
                    result.Notes.push_back("the list's header says " + option + ' ' + value +
                                           "; the command line's setting is used");
    };
    take({"--start"}, [&] { line.Start = listed.Start; });
    take({"--length", "--to"}, [&] {
        line.Length = listed.Length;
        line.To = listed.To;
    });
    take({"--read"}, [&] { line.Settings.Read = listed.Settings.Read; });
    take({"--add"}, [&] { line.Add = listed.Add; });
    take({"--endian"}, [&] { line.Settings.Order = listed.Settings.Order; });
    take({"--form"}, [&] { line.Form = listed.Form; });
    take({"--exclude"}, [&] { line.Settings.Excluded = listed.Settings.Excluded; });
    take({"--fill"}, [&] { line.Settings.Fill = listed.Settings.Fill; });
    take({"--algorithm"}, [&] { line.Settings.Algo = listed.Settings.Algo; });
    take({"--input"}, [&] {
        line.Input = listed.Input;
        line.InputGiven = listed.InputGiven;
    });
    return result;
}

} // namespace vellomar::cli
