#pragma once

#include "vellomar/ChecksumRange.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A firmware image (Intel HEX, S-record or ELF) opened as memory: a source whose
// offsets are addresses, with the gaps between records read as the fill
// byte it was opened with, and the range it is read over unless the user
// says otherwise, from its lowest to its highest data address.
struct FirmwareImage {
    std::unique_ptr<vellomar::SourceFile> Source;
    vellomar::ChecksumRange Range;
};

// The file is not an Intel HEX, S-record or ELF file.
class NotAnImageError : public std::runtime_error {
public:
    explicit NotAnImageError(const std::string& path);
};

// Opens `path` as an Intel HEX, S-record or ELF file, as its first bytes
// that is not blank (':' or 'S') or an ELF header says. Throws NotAnImageError for anything
// else, and the engine's errors for a file that cannot be opened or read
// or whose records are damaged (the message names the file and the line).
FirmwareImage OpenFirmwareImage(const std::string& path, std::byte fill);

// How the window opens firmware images: OpenFirmwareImage unless replaced.
using FirmwareImageOpener = std::function<FirmwareImage(const std::string& path, std::byte fill)>;
