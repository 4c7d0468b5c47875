#pragma once

// The one place where a Recipe's input key becomes a source, through the
// format registry: a file read as its bytes, or the memory an image's
// records describe.

#include "vellomar/ImageFormat.h"
#include "vellomar/ImageSource.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

// Every key --input takes: each format's key in registry order ("binary"
// first), then "auto".
std::vector<std::string> InputKeys();

// Whether `key` names an image format ("ihex", "srec"): one whose records
// are read twice, so that it must be a file, not a stream.
bool IsImageInput(std::string_view key);

// A file opened as its input key says: Source reads the file's bytes, or
// an image's memory by address (Image then points at it too).
struct OpenedInput {
    std::unique_ptr<SourceFile> Source;
    ImageSource* Image = nullptr;
    // The key it is read as: the format's (for "auto", the one found, or
    // "binary").
    std::string Format;
};

// Opens `file` (taken over) as `key` says, gaps in an image reading as
// `fill`: a format's key as that format opens it, "auto" as the image its
// first bytes name or else as its bytes (a stream is always read as its
// bytes). Throws the engine's image errors for damaged records and
// std::invalid_argument for a key InputKeys does not hold.
OpenedInput OpenInput(std::unique_ptr<SourceFile> file, std::string_view key, std::byte fill = std::byte{0});

// The same for a file by its path, opened through OpenSourceFile.
OpenedInput OpenInput(const std::string& path, std::string_view key, std::byte fill = std::byte{0});

// The key a source opened by OpenInput is read as: an image's format, else
// "binary".
std::string InputKeyOf(const SourceFile& source);

// Where a source's data begins: an image's lowest data address, else 0.
std::uint64_t LowestDataAddress(const SourceFile& source);

// The key of the image format the file's first bytes name, or none for a
// file that is not an image. Leaves the position at 0; read errors throw
// FileReadError.
std::optional<std::string> DetectedInput(SourceFile& file);

// The format a copy of a file read as `key` is written in: the image
// format's entry, or nullptr for a file read as its bytes.
const ImageFormat* StoreFormat(std::string_view key);

} // namespace vellomar
