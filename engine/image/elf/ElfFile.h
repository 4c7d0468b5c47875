#pragma once

// An ELF file's layout as a flash programmer sees it: the bytes its loadable
// program headers put into memory, at their load (physical) addresses. Only
// the headers are read here; the segments' bytes stay in the file and are
// read from it where they lie.

#include "vellomar/ImageFormat.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vellomar {

// ELF's entry in the format registry (formats/ElfFormat.cpp): what the
// refusals here name as the format read.
extern const ImageFormat kElfFormat;

// One PT_LOAD program header.
struct ElfSegment {
    std::uint32_t Index = 0;            // its place in the program header table, from 0
    std::uint64_t Offset = 0;           // p_offset: where its bytes lie in the file
    std::uint64_t FileSize = 0;         // p_filesz: how many of them the file holds
    std::uint64_t MemorySize = 0;       // p_memsz: how many it takes in memory (the rest zeroed at start-up)
    std::uint64_t VirtualAddress = 0;   // p_vaddr: where it runs
    std::uint64_t PhysicalAddress = 0;  // p_paddr: where it is loaded (flashed)
};

// A run of the image's memory held by one segment's file bytes: the image
// bytes [Address, Address + Length) are the file bytes from Offset on.
// Pieces ascend by address and never overlap; where segments overlap with
// equal bytes, the one met first (lowest load address) holds the shared part.
struct ElfPiece {
    std::uint64_t Address = 0;
    std::uint64_t Length = 0;
    std::uint64_t Offset = 0;
    std::uint32_t Segment = 0; // the program header it comes from
    std::uint64_t End() const { return Address + Length; }
    friend bool operator==(const ElfPiece&, const ElfPiece&) = default;
};

struct ElfLayout {
    bool Is64 = false;
    bool BigEndian = false;
    std::uint16_t Machine = 0; // e_machine
    std::uint64_t FileSize = 0;
    // Every PT_LOAD program header, in table order, those with no file bytes
    // included (symbols may lie in them).
    std::vector<ElfSegment> Loads;
    std::vector<ElfPiece> Pieces;
    std::uint64_t Lowest = 0;  // the lowest and highest addresses a piece holds
    std::uint64_t Highest = 0;
    // The section header table (for the symbols) as the ELF header gives
    // it, unchecked: where it lies, e_shnum (0 with an offset: the count is
    // in the first section header) and each entry's size.
    std::uint64_t SectionOffset = 0;
    std::uint64_t SectionCountField = 0;
    std::uint64_t SectionEntrySize = 0;
};

// One section header, the fields the symbols need.
struct ElfSection {
    std::uint32_t Type = 0;
    std::uint64_t Flags = 0;
    std::uint64_t Address = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
    std::uint64_t EntrySize = 0;
};

// Section header `index` of the layout's file; a table past the end of the
// file, or entries too small for a section header, throw ImageFormatError.
ElfSection ReadElfSection(SourceFile& file, const ElfLayout& layout, std::uint64_t index);

// Reads and checks the ELF header and program headers of `file` and returns
// the layout; reads nothing outside the file, and the segments' bytes only
// where two segments' load ranges overlap (they must then be equal). Any
// damage throws ImageFormatError (of the whole file) naming the file; a file
// that ends early, a header or a segment past the end of the file, a segment
// with more file bytes than memory bytes or running past the top of the
// 64-bit address space, an unknown class or data encoding, more than 65,535
// program headers, overlapping segments with different bytes, and a file
// whose segments hold no byte are all refused.
ElfLayout ParseElf(SourceFile& file);

// File bytes to replace: `Bytes` from file offset `Offset` on.
struct ElfFilePatch {
    std::uint64_t Offset = 0;
    std::vector<std::byte> Bytes;
};

// Where the field [address, address + field.size()) of the image lies in the
// ELF file laid out as `layout`: the file bytes of every segment that loads
// a byte of it, ascending by offset, runs of adjacent bytes joined. The
// field must lie wholly inside one segment's file bytes (by load address);
// otherwise the ELF has no byte to hold it and StoreError, naming `path`,
// says to reserve it in the linker script.
std::vector<ElfFilePatch> ElfFieldPatches(const ElfLayout& layout, const std::string& path, std::uint64_t address,
                                          std::span<const std::byte> field);

// Reads exactly buffer.size() bytes of `file` at `offset` or throws
// FileReadError (the file shrank); never reads outside [offset, offset + size).
void ReadElfBytes(SourceFile& file, std::uint64_t offset, std::span<std::byte> buffer);

// A field of `bytes` at `at`, `size` (1, 2, 4 or 8) bytes wide, in the file's
// byte order; the caller has checked that it lies inside.
std::uint64_t ElfField(std::span<const std::byte> bytes, std::size_t at, unsigned size, bool bigEndian);

} // namespace vellomar
