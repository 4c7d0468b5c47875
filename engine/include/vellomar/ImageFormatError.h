#pragma once

#include "vellomar/ImageFormat.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellomar {

// What is wrong with an image's text, in terms a program reading our output
// can act on.
enum class ImageErrorKind : std::uint8_t {
    Syntax,   // a line that is no valid record: characters, digit count, type, byte count, length
    Checksum, // a record whose checksum does not hold
    Address,  // data past the top of the address space, or past the end of its segment
    Overlap,  // two records give the same address
    Count,    // an S-record count record that disagrees with the data records before it
    AfterEnd, // text after the end record
    Empty,    // an empty file, or one of blank lines alone
    NoEnd,    // an Intel HEX file without its end-of-file record (cut short)
    NoData,   // records, but no data byte
    Stream,   // a stream such as standard input, which an image cannot be read from
    // An ELF file's damage (Address, Overlap, Empty, NoData and Stream serve it too):
    Magic,       // a file read as ELF that does not begin with 7F 'E' 'L' 'F'
    Truncated,   // the file ends inside its ELF header
    ElfClass,    // an ELF class that is neither 32- nor 64-bit
    ElfEncoding, // a data encoding that is neither little- nor big-endian
    EntrySize,   // a table whose entry size is too small for its entries
    HeaderCount, // more than 65,535 program headers
    PastEnd,     // a header table, a segment's bytes or a symbol's name past the end of what holds it
    SegmentSize, // a segment with more bytes in the file than in memory (p_filesz > p_memsz)
};

// A stable lowercase-hyphenated name for each kind ("syntax", "no-end"...),
// for machine-readable output; none is the name of a file error's kind.
std::string_view KindName(ImageErrorKind kind);

// An Intel HEX, S-record or ELF file that is damaged or ambiguous, found
// when the image is opened. The text names the file and the line(s) at fault
// (an ELF file has no lines: its messages are of the whole file):
//   Cannot read image "<path>" at line <n>. <reason>
//   Cannot read image "<path>" at lines <n> and <m>. <reason>   (two records)
//   Cannot read image "<path>". <reason>                         (the whole file)
// Line numbers count from 1, every line of the file included. A path holding
// a control character stands shell-quoted in place of "<path>"
// (QuotedMessageName).
class ImageFormatError : public std::runtime_error {
public:
    ImageFormatError(const std::string& path, ImageErrorKind kind, std::uint64_t line, const std::string& reason);
    ImageFormatError(const std::string& path, ImageErrorKind kind, std::uint64_t line, std::uint64_t otherLine,
                     const std::string& reason);
    ImageFormatError(const std::string& path, ImageErrorKind kind, const std::string& reason);

    const std::string& Path() const { return path_; }
    ImageErrorKind Kind() const { return kind_; }
    // The line at fault (the earlier of two), or 0 for the whole file.
    std::uint64_t Line() const { return line_; }
    // The later of two lines at fault, or 0.
    std::uint64_t OtherLine() const { return otherLine_; }
    // The format the text was read as, once the opener that read it has
    // said so; a reader that guessed the format still reports its guess.
    // Its registry entry, or nullptr before the opener has said.
    const ImageFormat* Format() const { return format_; }
    void SetFormat(const ImageFormat& format) { format_ = &format; }

private:
    std::string path_;
    ImageErrorKind kind_;
    std::uint64_t line_ = 0;
    std::uint64_t otherLine_ = 0;
    const ImageFormat* format_ = nullptr;
};

} // namespace vellomar
