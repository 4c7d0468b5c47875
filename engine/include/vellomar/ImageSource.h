#pragma once

#include "vellomar/ChecksumRange.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vellomar {

// The memory an image's records describe, offered as a read-only source
// whose offsets are memory addresses: SetPosition(a) then Read gives the
// bytes at address a onward. Bytes no record gives (gaps, and everything
// below the lowest data address) read as the fill byte the image was opened
// with. Size() is the highest data address + 1, so the pass, which clips to
// Size(), never reads past the last data byte.
class ImageSource : public SourceFile {
public:
    // The lowest and highest addresses any data record gives a byte for.
    virtual std::uint64_t LowestAddress() const = 0;
    virtual std::uint64_t HighestAddress() const = 0;
    // Its entry in the format registry.
    virtual const ImageFormat& Format() const = 0;

    // Whether any record gives a byte in `range` (addresses): false for a
    // range that lies wholly in a gap between records, below the lowest or
    // above the highest data address, or is empty. Decodes at most about a
    // checkpoint's spacing of text; a text that changed since the open
    // throws FileReadError, as Read does.
    virtual bool HoldsData(const ChecksumRange& range) = 0;
};

// Opens the file through OpenSourceFile (so its refusals and errors hold
// here too) as the image `format` reads (its Open; a format that is no
// image, such as the plain file, is refused with std::invalid_argument).
// Intel HEX and S-record check every line of the text before returning: any
// damage throws ImageFormatError naming the file and line(s), and nothing is
// returned.
//
// Reads decode the records again from the text as they go, through fixed
// buffers: memory does not grow with the image or the text when the data
// records come in ascending address order, and grows with the number of data
// records (never with the text) when they do not. Every record read is
// checked again; if the text changed after the open (another size, a record
// that no longer checks or no longer sits where it did), the read throws
// FileReadError instead of delivering bytes.
//
// The rules both formats share:
//  - lines end in LF or CRLF; blanks (space, tab, CR) may surround a record,
//    and lines of blanks alone are skipped; a line may hold at most 1024
//    characters; hex digits may be upper or lower case;
//  - records may come in any address order; two records giving a byte for
//    the same address are refused, naming both lines;
//  - no byte may lie above FFFFFFFF: a record running past it is refused;
//  - data records with no bytes are accepted and give nothing;
//  - a file with no data byte, an empty file, and a file of blank lines are
//    refused.
// Intel HEX: record types 00 data, 01 end of file, 02 extended segment
// address, 03 start segment address, 04 extended linear address, 05 start
// linear address. Addresses start at 0. A type 02 record sets the base to
// segment * 16 and a type 04 record to the upper 16 bits * 65536, whichever
// came last; a data record's bytes lie at base + load offset onward. Under a
// segment base a record may not run past offset FFFF (readers disagree on
// whether such data wraps to the segment's start), so it is refused; under a
// linear base, or none, data runs on linearly. The end-of-file record is
// required (a file cut short loses it) and only blank lines may follow it.
// S-record: S0 header (ignored), S1/S2/S3 data with 16/24/32-bit addresses,
// S5/S6 record counts, S7/S8/S9 ends with a start address (ignored). A count
// record must equal the number of S1/S2/S3 records before it, else the file
// is refused. An end record is optional (many tools write none without a
// start address); only blank lines may follow one.
//
// ELF: the memory is what a flash programmer writes: each PT_LOAD program
// header with file bytes gives its p_filesz bytes from p_offset at its load
// address p_paddr (memory past p_filesz, such as .bss, is not in the image).
// ELF32 and ELF64, either byte order. The file is checked at the open (its
// headers; segments' bytes only where segments overlap) and the segments'
// bytes are read from it where they lie at every read, through ReadAt when
// the file offers it, so the image reads as fast as the file. Refused, with
// ImageFormatError of the whole file: a file cut short inside its header, a
// program header table or segment past the end of the file, a segment with
// p_filesz > p_memsz, an unknown class or data encoding, more than 65,535
// program headers, a segment whose bytes run past FFFFFFFFFFFFFFFE,
// segments whose load ranges overlap with different bytes, no byte to load.
// A file whose size changed since the open throws FileReadError (Changed)
// at Size() and HoldsData, and a read throws it where the file reads short
// inside a segment.
std::unique_ptr<ImageSource> OpenImageSource(const std::string& path, const ImageFormat& format,
                                             std::byte fill = std::byte{0});

// The same over an already opened text source, which the image takes over.
// A stream (standard input, a pipe) is refused with ImageFormatError of kind
// Stream, unread: the text is read again at every read of the image.
std::unique_ptr<ImageSource> OpenImageSource(std::unique_ptr<SourceFile> text, const ImageFormat& format,
                                             std::byte fill = std::byte{0});

// Opens `text` as the image its first bytes name (DetectImageFormat),
// taking it over; when it names none, or `text` is a stream (which cannot be
// read twice), returns nullptr and leaves `text` as it was, so that the
// caller can read it as plain bytes instead. Errors as OpenImageSource.
std::unique_ptr<ImageSource> OpenDetectedImage(std::unique_ptr<SourceFile>& text, std::byte fill = std::byte{0});

// The range an image is read over unless told otherwise: from its lowest to
// its highest data address, both included.
ChecksumRange DefaultImageRange(const ImageSource& image);

} // namespace vellomar
