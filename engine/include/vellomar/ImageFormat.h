#pragma once

// The formats a file is read in: the plain file (its bytes), Intel HEX,
// S-record and ELF. Each is one entry of one registry: its name, the file names it
// goes by, how it is recognised, how a file opens as its source and how a
// copy of it is patched. Everything that lists the formats (--input, the
// window's file filter, the hint about image names) lists the registry.

#include "vellomar/ByteSink.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace vellomar {

// What a format's patcher is given: the input and where the field goes.
struct FormatPatch {
    // The input, opened as any input is; read from any position.
    SourceFile& Input;
    // The same file as a descriptor, for ByteSink::Copy.
    int Fd;
    // Where the field goes: a file offset, or for an image a memory address.
    std::uint64_t Address;
    std::span<const std::byte> Field;
    // What lies between a plain file's end and a field past it.
    std::byte Fill;
};

struct ImageFormat {
    // As --input and JSON spell it: "binary", "ihex", "srec".
    std::string_view Key;
    // As messages and lists show it: "binary", "Intel HEX", "S-record".
    std::string_view Name;
    // Other names --input takes for it ("hex" for ihex, "s19" for srec),
    // lower case; FindInputFormat takes them in any case.
    std::span<const std::string_view> Aliases;
    // The file name extensions it goes by, lower case, without the dot.
    std::span<const std::string_view> Extensions;
    // Whether the file holds this format, from its first bytes (a text's
    // first character, a header's magic number). Reads from offset 0 on and
    // may leave the position anywhere; read errors throw FileReadError.
    // None for the plain file, which is what a file no detector claims is.
    bool (*Detect)(SourceFile& file);
    // Whether Open gives an ImageSource: offsets are memory addresses, and
    // the source knows its lowest and highest data address.
    bool Image;
    // The file as this format's source, taking it over: the plain file is
    // its own source; an image's is the memory it describes, checked whole
    // before it is returned (damage throws ImageFormatError naming the
    // format). `fill` is what an image reads where it gives no byte.
    std::unique_ptr<SourceFile> (*Open)(std::unique_ptr<SourceFile> file, std::byte fill);
    // Writes a copy of the input to `sink`, in this format, with the bytes
    // at the patch's address replaced by its field (see StoreInCopy);
    // throws StoreError, or the file errors of reading the input.
    void (*Patch)(const FormatPatch& patch, ByteSink& sink);

    // One entry is one format: keys are unique in the registry.
    friend bool operator==(const ImageFormat& a, const ImageFormat& b) { return a.Key == b.Key; }
};

// Every format, in the order lists show them and detection tries them; the
// plain file first.
std::span<const ImageFormat* const> ImageFormats();

// The format whose key is `key` ("ihex"), exactly, or nullptr.
const ImageFormat* FindImageFormat(std::string_view key);

// The format a user names by its key or one of its aliases ("IHEX", "hex",
// "S19"), in any case, or nullptr.
const ImageFormat* FindInputFormat(std::string_view name);

// The plain file: what anything no other format claims is read as.
const ImageFormat& BinaryFormat();

// The image format whose extension ends the file name `path` (".hex",
// ".S19"; either case), or nullptr: none does, or the last dot lies in a
// folder's name. Only a hint: the name decides nothing by itself.
const ImageFormat* FormatForName(std::string_view path);

// The image format the file's first bytes name, by the formats' detectors
// in registry order, or nullptr when none claims it (read it as its bytes).
// Intel HEX and S-record are told by the first character that is not a
// blank or a line end, ':' or 'S'; ELF by 7F 'E' 'L' 'F' and a class (01,
// 02) and data encoding (01, 02) ELF knows. Reads from offset 0 and leaves the
// position there. Read errors throw FileReadError.
const ImageFormat* DetectImageFormat(SourceFile& file);

// The number (from 1) of the line holding the text's first character that
// is not a blank or a line end, the one the record formats are told by: a
// fault found on that line says the text holds no records at all. Reads
// from offset 0 and leaves the position there.
std::uint64_t FirstTextLine(SourceFile& file);

} // namespace vellomar
