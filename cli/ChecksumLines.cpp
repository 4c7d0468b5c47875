#include "ChecksumLines.h"

#include "vellomar/HexDigits.h"

namespace vellomar::cli {

namespace {

// A Windows path is made of backslashes and no Windows name holds a line
// break, so there a backslash is written as it is and read back as itself.
#ifdef _WIN32
constexpr const char* kEscapedCharacters = "\n\r";
#else
constexpr const char* kEscapedCharacters = "\\\n\r";
#endif

bool NeedsEscape(std::string_view name) { return name.find_first_of(kEscapedCharacters) != std::string_view::npos; }

std::string Escape(std::string_view name) {
    std::string text;
    for (const char c : name) {
        if (c == '\\') text += "\\\\";
        else if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else text += c;
    }
    return text;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\': name += '\\'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        default: return std::nullopt;
        }
    }
    return name;
}

} // namespace

std::string EscapedName(std::string_view name) {
    if (!NeedsEscape(name)) return std::string(name);
    std::string text(1, '\\');
    text += Escape(name);
    return text;
}

std::string ChecksumLine(std::string_view sum, std::string_view name) {
    const bool escaped = NeedsEscape(name);
    std::string line(escaped ? "\\" : "");
    line += sum;
    line += "  ";
    line += escaped ? Escape(name) : std::string(name);
    return line;
}

std::optional<ListedFile> ParseChecksumLine(std::string_view line) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    // A list edited on another system may end its lines with CR LF; a CR
    // that belongs to a name is always escaped.
    else if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::size_t digits = 0;
    while (digits < line.size() && IsHexDigit(line[digits])) ++digits;
    if (digits == 0 || line.size() < digits + 3 || line[digits] != ' ' ||
        (line[digits + 1] != ' ' && line[digits + 1] != '*'))
        return std::nullopt;
    const std::string_view name = line.substr(digits + 2);
    std::optional<std::string> unescaped = escaped ? Unescape(name) : std::string(name);
    if (!unescaped) return std::nullopt;
    return ListedFile{std::string(line.substr(0, digits)), std::move(*unescaped)};
}

bool SameSum(const std::string& sumLine, const std::string& expected) {
    return NormalizedHex(sumLine) == NormalizedHex(expected);
}

} // namespace vellomar::cli
