#include "image/records/RecordLine.h"

#include "vellomar/FormatHex.h"
#include "vellomar/HexDigits.h"
#include "image/records/TextCursor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <span>

namespace vellomar {

namespace {

struct LineExtent {
    const char* ContentEnd; // the line end, or the end of what was looked at
    const char* Next;       // the next line's start; nullptr when too long
    bool TooLong;
};

// A line holds at most kMaxLineChars characters before its line end, LF or
// CRLF alike: at most kMaxLineChars + 2 characters are looked at, and an LF
// found last ends the line only after a CR. Without a line end the line is
// too long, unless the text ends first.
LineExtent FindLineEnd(const char* line, const char* end, bool final) {
    const std::size_t available = static_cast<std::size_t>(end - line);
    const std::size_t window = std::min(available, kMaxLineChars + 2);
    if (const auto* lf = static_cast<const char*>(std::memchr(line, '\n', window))) {
        const auto before = static_cast<std::size_t>(lf - line);
        if (before <= kMaxLineChars || lf[-1] == '\r') return {lf, lf + 1, false};
        return {line + kMaxLineChars + 1, nullptr, true};
    }
    if (available > kMaxLineChars || !final) return {line + std::min(window, kMaxLineChars + 1), nullptr, true};
    return {end, end, false};
}

} // namespace

std::string DescribeCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string("\"") + c + "\"";
    return "byte " + HexByte(u);
}

std::string HexByte(unsigned value) { return FormatHex(value & 0xFF, 2); }

RecordText SplitRecordText(const char* line, const char* end, bool final, char mark) {
    const LineExtent extent = FindLineEnd(line, end, final);
    const char* p = line;
    while (p < extent.ContentEnd && IsRecordBlank(*p)) ++p;
    if (p == extent.ContentEnd) {
        if (extent.TooLong)
            throw RecordFault{"The line is longer than " + std::to_string(kMaxLineChars) + " characters"};
        return {nullptr, 0, extent.Next, true};
    }
    if (*p != mark)
        throw RecordFault{"The line starts with " + DescribeCharacter(*p) + ", not with \"" + std::string(1, mark) +
                          "\""};
    const char* digits = p + 1;
    const char* q = digits;
    while (q < extent.ContentEnd && HexDigitValue(*q) != 0xFF) ++q;
    const char* r = q;
    while (r < extent.ContentEnd && IsRecordBlank(*r)) ++r;
    if (r != extent.ContentEnd) {
        std::string what = DescribeCharacter(*q);
        what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
        throw RecordFault{what + " at column " + std::to_string(q - line + 1) + " is not a hex digit"};
    }
    if (extent.TooLong)
        throw RecordFault{"The line is longer than " + std::to_string(kMaxLineChars) + " characters"};
    return {digits, static_cast<std::size_t>(q - digits), extent.Next, false};
}

const char* SkipBlankLine(const char* line, const char* end, bool final) {
    const LineExtent extent = FindLineEnd(line, end, final);
    if (extent.TooLong) return nullptr;
    for (const char* p = line; p < extent.ContentEnd; ++p)
        if (!IsRecordBlank(*p)) return nullptr;
    return extent.Next;
}

FirstCharacter FindFirstCharacter(SourceFile& file) {
    std::array<char, 4096> chunk;
    std::uint64_t line = 1;
    file.SetPosition(0);
    while (const std::size_t got = file.Read(std::as_writable_bytes(std::span(chunk)))) {
        for (std::size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') ++line;
            else if (!IsRecordBlank(c)) return {c, line};
        }
    }
    return {std::nullopt, line};
}

bool FirstCharacterIs(SourceFile& file, char mark) { return FindFirstCharacter(file).Character == mark; }

} // namespace vellomar
