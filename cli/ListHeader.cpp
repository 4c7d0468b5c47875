#include "ListHeader.h"

#include "Options.h"

#include <algorithm>

namespace vellomar::cli {

namespace {

constexpr std::string_view kHeaderStart = "# vellomar-sum";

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

std::string ListHeaderLine(const CommandLine& line) {
    std::string text(kHeaderStart);
    for (const auto& [option, value] : ListedOptions(line)) {
        const bool quoted = value.find_first_of(" \t") != std::string::npos;
        text += ' ' + option;
        if (!value.empty()) text += ' ' + (quoted ? '\'' + value + '\'' : value); // a flag stands alone
    }
    return text;
}

bool IsListHeader(std::string_view row) {
    return row.substr(0, kHeaderStart.size()) == kHeaderStart &&
           (row.size() == kHeaderStart.size() || row[kHeaderStart.size()] == ' ' || row[kHeaderStart.size()] == '\r');
}

std::variant<HeaderSettings, std::string> ApplyListHeader(std::string_view header, const CommandLine& given) {
    const std::vector<std::string> words = Words(header.substr(kHeaderStart.size()));
    auto read = ReadOptionWords(words);
    if (const auto* error = std::get_if<OptionError>(&read)) return error->Message;
    const OptionValues& values = std::get<OptionValues>(read);
    // The header on its own first, so that it is judged by what it says.
    Recipe listed;
    if (const std::optional<OptionError> bad = ParseOptions(listed, values)) return bad->Message;

    // Then each of its options that the command line leaves open, into the
    // command line's recipe. The range's length and its last byte go
    // together: the command line's --to replaces the header's --length.
    HeaderSettings result{given, {}};
    const auto group = [](std::string_view option) -> std::vector<std::string_view> {
        if (option == "--length" || option == "--to") return {"--length", "--to"};
        return {option};
    };
    OptionValues open;
    for (const auto& value : values) {
        bool ours = false;
        for (const std::string_view member : group(value.first->Long)) ours = ours || given.Given.count(std::string(member));
        if (!ours) open.push_back(value);
    }
    for (const auto& [option, text] : ListedOptions(listed)) {
        bool ours = false;
        for (const std::string_view member : group(option)) ours = ours || given.Given.count(std::string(member));
        if (ours)
            result.Notes.push_back("the list's header says " + option + ' ' + text +
                                   "; the command line's setting is used");
    }
    if (const std::optional<OptionError> bad = ReadOptionValues(result.Line, open)) return bad->Message;
    if (std::any_of(open.begin(), open.end(), [](const auto& value) { return value.first->Long == "--input"; }))
        result.Line.InputGiven = true;
    return result;
}

} // namespace vellomar::cli
