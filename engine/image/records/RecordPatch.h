#pragma once

// The patching of a text-record image, written once for every such format:
// the walk over the records, which of them hold the field, where the bytes
// no record holds go, and the copy with the edits applied. What the lines
// look like (the checksum, where a record's data starts, the records a
// format adds) is the format's RecordWriter, in its file in image/formats/.

#include "image/ImageScan.h"
#include "image/records/RecordSyntax.h"
#include "vellomar/ImageFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

// How the file writes what it writes: its line end and the case of its hex
// letters, taken from its first lines, for the records added to it.
struct TextStyle {
    std::string LineEnd = "\n";
    bool Lower = false;
};

// Where data for an address that no record holds goes: before a line, with
// the base in force there (Intel HEX's; S-records keep 0).
struct InsertPoint {
    std::uint64_t Offset = 0;
    AddressBase Base;
    bool BaseFromSegment = false; // the base came from a type 02 record
};

// A change to the text: `remove` characters at `at` give way to `text`.
// Insertions (remove 0) at a line's start come before any change inside it.
struct TextEdit {
    std::uint64_t At = 0;
    std::uint64_t Remove = 0;
    std::string Text;
};

// What a text-record format says of its lines when a copy is patched.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;

    // The syntax its text is read with.
    virtual RecordSyntax Syntax() const = 0;
    // The checksum byte of a record whose other bytes (count first) add up
    // to `sum`.
    virtual std::uint8_t Checksum(unsigned sum) const = 0;
    // The characters of a record's mark, before its first hex digit
    // (Intel HEX ':'; S-record 'S' and the type digit).
    virtual std::size_t MarkChars() const = 0;
    // Which of a data record's bytes (count first) is its first data byte;
    // `record` is its text from the mark on.
    virtual std::size_t DataAt(std::string_view record) const = 0;
    // Whether a run of bytes that new records hold must end before
    // `address` (an Intel HEX record stays within one 64 KiB page).
    virtual bool BreaksRunAt(std::uint64_t address) const = 0;
    // The lines, each with the style's line end, that put `data` at
    // `address` before the line `point` names, so that every record after
    // them still reads at its old address. `dataType` is the type of the
    // text's first data record, or 0 when it has none.
    virtual std::string Insertion(const InsertPoint& point, std::uint8_t dataType, std::uint64_t address,
                                  std::span<const std::byte> data, const TextStyle& style) const = 0;
    // What follows the mark's first character in the count record `record`
    // (its text from the mark to its last hex digit, of type `type`) once it
    // counts `value` records; StoreError naming `path` when no count record
    // holds so many. Only formats with count records are asked.
    virtual std::string Recount(std::string_view record, std::uint8_t type, std::uint64_t value,
                                const std::string& path) const = 0;

    // A record's hex digits from its bytes (count first, checksum not yet
    // there): the checksum is added as the format wants it.
    std::string RecordDigits(std::vector<std::uint8_t> bytes, bool lower) const;
};

// Writes the image text `patch.Input` (also open as `patch.Fd`, for
// copying) to `sink` with the bytes at image address `patch.Address`
// replaced by `patch.Field`, changing only the lines that must change (see
// StoreInCopy). The text has been checked as an image already. A field
// running past address FFFFFFFF is refused with StoreError naming the input.
void PatchRecordText(const FormatPatch& patch, const RecordWriter& writer, ByteSink& sink);

// `value` as `digits` hex digits, in lower case when `lower`.
std::string HexDigitsIn(std::uint64_t value, int digits, bool lower);

// Whether hex digits are written in lower case: some letter and none in
// upper case.
bool LowerCase(std::string_view digits);

} // namespace vellomar
