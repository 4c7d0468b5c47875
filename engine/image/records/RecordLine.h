#pragma once

#include "image/records/SpareBytes.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar {

// What a record line means for the memory image, in terms both formats share.
enum class RecordKind : std::uint8_t {
    Blank, // a line of blanks alone: no record
    Data,  // Intel HEX 00; S1, S2, S3
    End,   // Intel HEX 01; S7, S8, S9
    Base,  // Intel HEX 02 and 04: a new base for the data records after it
    Count, // S5, S6: the number of data records before it
    Other, // Intel HEX 03 and 05, S0: nothing for the image
};

// One record line, decoded and checked on its own (digits, byte count,
// checksum, type and the byte count its type needs).
struct RecordLine {
    RecordKind Kind = RecordKind::Blank;
    // The type as written: Intel HEX's type byte, or the S-record's digit
    // after the 'S' as a character.
    std::uint8_t Type = 0;
    // The address field: Intel HEX's 16-bit load offset; the S-record's 16-,
    // 24- or 32-bit address (for S5 and S6, the count).
    std::uint32_t Address = 0;
    // Base records: the new base, and whether it is a segment (02) rather
    // than a linear (04) one.
    std::uint32_t NewBase = 0;
    bool Segmented = false;
    // The data bytes, in the reader's buffer until the next line is decoded.
    const std::uint8_t* Data = nullptr;
    std::uint16_t Length = 0;
    // Where the line is: its number (from 1), the text offset it starts at,
    // and the characters up to the next line's start, line end included.
    std::uint64_t Line = 0;
    std::uint64_t Offset = 0;
    std::uint16_t Chars = 0;
};

// A line that does not hold a valid record; `Reason` is the sentence shown
// after the line number. The parsers leave `Line` 0 for the caller, who
// knows which line it gave them, to set.
struct RecordFault {
    std::string Reason;
    std::uint64_t Line = 0;
    ImageErrorKind Kind = ImageErrorKind::Syntax;
};

// The blanks a record line may hold before its mark and after its last hex
// digit; a line of them alone is no record. A CR counts among them, so a
// line that starts with one (a stray CR, or an old Mac line end before it)
// reads as its record. Every part that looks at a line's characters (the
// reader, the format detection, the patcher) asks this one definition.
inline constexpr std::string_view kRecordBlanks = " \t\r";
constexpr bool IsRecordBlank(char c) { return kRecordBlanks.find(c) != std::string_view::npos; }

// Where the next line starts when a record's digits take the first `used`
// characters of `line` and the line ends right there (LF or CRLF), else
// nullptr. The usual line is taken whole on this alone: the byte count says
// where it must end. Lengths are compared before any pointer is formed, so
// nothing points past the buffered text.
inline const char* NextLineAfter(const char* line, std::size_t used, const char* end) {
    const std::size_t available = static_cast<std::size_t>(end - line);
    if (available > used && line[used] == '\n') return line + used + 1;
    if (available > used + 1 && line[used] == '\r' && line[used + 1] == '\n') return line + used + 2;
    return nullptr;
}

// The checks both formats make before their own: where the line ends, blank
// lines, the record mark, characters that are not hex digits, the longest
// line. Digits runs from just after the mark to the last hex digit.
struct RecordText {
    const char* Digits = nullptr;
    std::size_t DigitCount = 0;
    const char* Next = nullptr; // the next line's start
    bool Blank = false;
};
RecordText SplitRecordText(const char* line, const char* end, bool final, char mark);

// The next line's start when the line at `line` is blanks alone (and not too
// long), or nullptr.
const char* SkipBlankLine(const char* line, const char* end, bool final);

// The first character of the text that is not a blank or a line end (none
// for a text of blanks alone) and the number of its line, from 1. Reads
// from offset 0 on.
struct FirstCharacter {
    std::optional<char> Character;
    std::uint64_t Line = 1;
};
FirstCharacter FindFirstCharacter(SourceFile& file);

// Whether that character is `mark`: how a text-record format is
// recognised.
bool FirstCharacterIs(SourceFile& file, char mark);

// Message pieces shared by the formats.
std::string DescribeCharacter(char c); // "\"G\"" or "byte 00"
std::string HexByte(unsigned value);   // two upper-case digits

} // namespace vellomar
