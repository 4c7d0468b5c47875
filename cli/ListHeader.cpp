#include "ListHeader.h"

#include "Options.h"

#include <algorithm>

namespace vellomar::cli {

namespace {

constexpr std::string_view kHeaderStart = "# vellomar-sum";

// How a value is written in the header and read back, one rule for both.
// A word of plain characters stands as it is. Any other (empty, or holding
// a blank, a line end, a quote or a backslash) is written in single
// quotes, within which a backslash starts an escape: \n a line feed, \r a
// carriage return, \\ a backslash; a single quote closes the quotes, is
// written as \' and the quotes open again ('it'\''s'), as a shell would
// read it. Parts written one after another make one word.
constexpr std::string_view kSpecial = " \t\r\n'\\";

std::string HeaderWord(const std::string& value) {
    if (!value.empty() && value.find_first_of(kSpecial) == std::string::npos) return value;
    std::string word = "'";
    for (const char c : value) {
        switch (c) {
        case '\'': word += "'\\''"; break;
        case '\\': word += "\\\\"; break;
        case '\n': word += "\\n"; break;
        case '\r': word += "\\r"; break;
        default: word += c;
        }
    }
    return word + "'";
}

// The header's words, read back by that rule: split at blanks outside
// quotes. A header of an older build (plain words, a value holding blanks
// in single quotes) reads as it always did.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (at < text.size()) {
        if (blank(text[at])) {
            ++at;
            continue;
        }
        std::string word;
        while (at < text.size() && !blank(text[at])) {
            if (text[at] == '\'') {
                for (++at; at < text.size() && text[at] != '\''; ++at) {
                    if (text[at] == '\\' && at + 1 < text.size()) {
                        const char next = text[++at];
                        word += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
                    } else {
                        word += text[at];
                    }
                }
                ++at; // the closing quote
            } else if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\'') {
                word += '\'';
                at += 2;
            } else {
                word += text[at++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace

std::string ListHeaderLine(const CommandLine& line) {
    std::string text(kHeaderStart);
    for (const auto& [option, value] : ListedOptions(line)) {
        text += ' ' + option;
        if (!value.empty()) text += ' ' + HeaderWord(value); // a flag stands alone
    }
    return text;
}

// The start must be followed by a blank, a carriage return or the end of the row, so "#
// vellomar-summary" stays an ordinary comment.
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
