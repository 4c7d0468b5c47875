/*
 * Checks an ELF file's headers and works out which file bytes load at which physical address.
 * ParseElf gathers the loadable segments, then LayOut turns them into ascending pieces that do not
 * overlap. The resulting ElfLayout is what ReadElfSection and ElfFieldPatches work from, so
 * parsing comes first. File reads here go through ReadElfBytes, and ElfField decodes the numbers
 * in the byte order the header names. A malformed file ends in an ImageFormatError, a field that
 * cannot be placed in a StoreError.
 */
#include "image/elf/ElfFile.h"

#include "vellomar/ByteSink.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/MessageName.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace vellomar {

namespace {

constexpr std::uint32_t kLoad = 1;           // PT_LOAD
constexpr std::uint64_t kExtendedCount = 0xFFFF; // PN_XNUM: the count is in section header 0
// Also keeps the table size from overflowing: the entry size is a 16-bit field, so count times
// size stays below 2^32.
constexpr std::uint64_t kMostProgramHeaders = 65535;
// How much of a table, or of two overlapping segments, is read at once; the
// fuzz targets' build (VELLOMAR_SMALL_BUFFERS) reads little, so that files
// of a few KiB cross several chunks.
#ifdef VELLOMAR_SMALL_BUFFERS
constexpr std::size_t kChunk = 256;
#else
constexpr std::size_t kChunk = 64 * 1024;
#endif

// Does not return, so code after a failed check's call may rely on the checked condition.
[[noreturn]] void Refuse(const SourceFile& file, ImageErrorKind kind, const std::string& reason) {
    ImageFormatError error(file.Path(), kind, reason);
    error.SetFormat(kElfFormat);
    throw error;
}

std::string Hex(std::uint64_t value) { return FormatHex(value, 8); }

// Whether [offset, offset + length) lies inside a file of `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracting instead of adding keeps a huge length from wrapping: with size 100 and offset
    // 90, a length of 2^64 - 1 is compared with 10 and refused, where offset + length would wrap
    // to 89 and pass. An empty range at the very end counts as inside.
    return offset <= size && length <= size - offset;
}

// The entries of a table in the file, read a chunk of entries at a time.
class TableReader {
public:
    TableReader(SourceFile& file, std::uint64_t offset, std::uint64_t entrySize, std::size_t used)
        : file_(file), offset_(offset), entrySize_(entrySize), used_(used) {}

    // The first `used` bytes of entry `index`; the caller has checked that
    // the table lies inside the file.
    std::span<const std::byte> Entry(std::uint64_t index, std::uint64_t count) {
        // `held_` starts at 0, so the first call loads. A load begins at the entry asked for,
        // which makes an ascending walk cost one load per chunk. The span returned points into
        // `buffer_` and is good only until a later call loads again.
        if (index < first_ || index >= first_ + held_) {
            first_ = index;
            // With 56-byte entries a 64 KiB chunk holds 1170 of them, fewer near the table's end.
            // The minimum of 1 matters when an entry is larger than the small build's 256-byte
            // chunk: the division then gives 0.
            held_ = std::min<std::uint64_t>(count - index, std::max<std::uint64_t>(1, kChunk / entrySize_));
            // The last entry read needs only its used bytes.
            const std::uint64_t bytes = (held_ - 1) * entrySize_ + used_;
            buffer_.resize(static_cast<std::size_t>(bytes));
            ReadElfBytes(file_, offset_ + index * entrySize_, buffer_);
        }
        return std::span<const std::byte>(buffer_).subspan(static_cast<std::size_t>((index - first_) * entrySize_),
                                                           used_);
    }

private:
    SourceFile& file_;
    std::uint64_t offset_;
    std::uint64_t entrySize_;
    std::size_t used_;
    std::uint64_t first_ = 0;
    std::uint64_t held_ = 0;
    std::vector<std::byte> buffer_;
};

ElfSegment ProgramHeader(std::span<const std::byte> entry, bool is64, bool big, std::uint32_t index) {
    ElfSegment segment;
    segment.Index = index;
    // The 64-bit entry keeps its flags right after the type, so its offset field starts at 8; the
    // 32-bit entry has them near its end and starts at 4. The caller has already tested the type,
    // and the flags are not kept.
    if (is64) {
        segment.Offset = ElfField(entry, 8, 8, big);
        segment.VirtualAddress = ElfField(entry, 16, 8, big);
        segment.PhysicalAddress = ElfField(entry, 24, 8, big);
        segment.FileSize = ElfField(entry, 32, 8, big);
        segment.MemorySize = ElfField(entry, 40, 8, big);
    } else {
        segment.Offset = ElfField(entry, 4, 4, big);
        segment.VirtualAddress = ElfField(entry, 8, 4, big);
        segment.PhysicalAddress = ElfField(entry, 12, 4, big);
        segment.FileSize = ElfField(entry, 16, 4, big);
        segment.MemorySize = ElfField(entry, 20, 4, big);
    }
    return segment;
}

// Checks that the bytes two segments load at [address, address + length)
// are equal: `first` holds them from file offset `a`, `second` from `b`.
void CheckEqualBytes(SourceFile& file, std::uint64_t a, std::uint64_t b, std::uint64_t address, std::uint64_t length,
                     std::uint32_t first, std::uint32_t second) {
    // The same file offset means the same bytes, so nothing need be read.
    if (a == b) return;
    std::vector<std::byte> left(kChunk), right(kChunk);
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - done));
        ReadElfBytes(file, a + done, {left.data(), part});
        ReadElfBytes(file, b + done, {right.data(), part});
        const auto differ = std::mismatch(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(part), right.begin());
        if (differ.first != left.begin() + static_cast<std::ptrdiff_t>(part)) {
            // `done` counts the bytes of the chunks already found equal: for an overlap at 0x8000,
            // a mismatch at place 5 of the second 64 KiB chunk is reported at 0x18005.
            const std::uint64_t at = address + done + static_cast<std::uint64_t>(differ.first - left.begin());
            // Pieces come in address order, not header order, so the two indices are sorted to
            // name the lower one first.
            Refuse(file, ImageErrorKind::Overlap,
                   "Program headers " + std::to_string(std::min(first, second)) + " and " +
                       std::to_string(std::max(first, second)) + " load different bytes at address " + Hex(at));
        }
        done += part;
    }
}

// Lays the segments with file bytes out as pieces: each segment, in load
// address order, adds the part of its range that no earlier one covers, and
// must agree with the earlier ones where it overlaps them.
void LayOut(SourceFile& file, ElfLayout& layout) {
    // These point into `layout.Loads`, which must not grow or move while they are in use; only
    // `Pieces` changes below.
    std::vector<const ElfSegment*> order;
    for (const ElfSegment& segment : layout.Loads)
        if (segment.FileSize > 0) order.push_back(&segment);
    // Being stable, the sort leaves segments with equal addresses in program header order, so the
    // earlier header supplies the piece and the later one is compared with it.
    std::stable_sort(order.begin(), order.end(), [](const ElfSegment* a, const ElfSegment* b) {
        return a->PhysicalAddress < b->PhysicalAddress;
    });
    // Every earlier segment starts at or below the current one's start, so
    // what they cover from there on is one run, up to `covered`. No segment
    // reaches 2^64 (ParseElf refuses it), so no end wraps.
    std::uint64_t covered = 0;
    auto& pieces = layout.Pieces;
    for (const ElfSegment* segment : order) {
        const std::uint64_t start = segment->PhysicalAddress;
        const std::uint64_t end = start + segment->FileSize;
        if (!pieces.empty() && covered > start) {
            // The overlap [start, min(end, covered)): the pieces that hold it.
            auto piece = std::upper_bound(pieces.begin(), pieces.end(), start,
                                          [](std::uint64_t a, const ElfPiece& p) { return a < p.End(); });
            // The search starts at the first piece that ends above `start`; it may be binary
            // because the pieces ascend without overlap, so their ends ascend too. Each step
            // compares just the part shared by piece and segment, with both file offsets moved
            // forward to where that part begins.
            for (; piece != pieces.end() && piece->Address < end; ++piece) {
                const std::uint64_t from = std::max(piece->Address, start);
                const std::uint64_t to = std::min(piece->End(), end);
                CheckEqualBytes(file, piece->Offset + (from - piece->Address), segment->Offset + (from - start), from,
                                to - from, piece->Segment, segment->Index);
            }
            // A segment wholly inside the covered run has been compared and adds no piece. Leaving
            // here also keeps `covered` from moving back to a lower end.
            if (covered >= end) continue;
            const std::uint64_t skip = covered - start;
            // Only the tail is new. With 0x100 to 0x200 covered, a segment of 0x100 bytes at 0x180
            // has `skip` 0x80 and adds a piece at 0x200 of 0x80 bytes, taken from 0x80 further
            // into its file bytes.
            pieces.push_back({covered, segment->FileSize - skip, segment->Offset + skip, segment->Index});
        } else {
            pieces.push_back({start, segment->FileSize, segment->Offset, segment->Index});
        }
        covered = end;
    }
    // Must come before `front` and `back`, which need a piece. Segments that only reserve memory
    // were left out above, so a file with nothing else ends here too.
    if (layout.Pieces.empty()) Refuse(file, ImageErrorKind::NoData, "No loadable segment (PT_LOAD) holds a byte in the file");
    layout.Lowest = layout.Pieces.front().Address;
    layout.Highest = layout.Pieces.back().End() - 1;
}

} // namespace

// Fills the whole buffer or throws, so callers need not handle a short read. They check the range
// against the file's size beforehand; getting no bytes therefore means that the file has become
// shorter since it was measured.
void ReadElfBytes(SourceFile& file, std::uint64_t offset, std::span<std::byte> buffer) {
    std::size_t have = 0;
    if (file.SupportsReadAt()) {
        while (have < buffer.size()) {
            const std::size_t got = file.ReadAt(offset + have, buffer.subspan(have));
            if (got == 0) throw FileReadError::Shrank(file.Path(), offset + have);
            have += got;
        }
        return;
    }
    // Without positioned reads, one seek is enough: each Read goes on where the last one stopped.
    file.SetPosition(offset);
    while (have < buffer.size()) {
        const std::size_t got = file.Read(buffer.subspan(have));
        if (got == 0) throw FileReadError::Shrank(file.Path(), offset + have);
        have += got;
    }
}

// Does not check its range: `at + size` must lie within `bytes`, and `size` may be 8 at most, as a
// larger one would shift past the 64-bit result.
std::uint64_t ElfField(std::span<const std::byte> bytes, std::size_t at, unsigned size, bool bigEndian) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
        // The bytes 12 34 give 0x1234 as big-endian, the first shifted by 8 and the second by 0,
        // and 0x3412 as little-endian.
        const unsigned shift = 8 * (bigEndian ? size - 1 - i : i);
        value |= std::uint64_t(std::to_integer<std::uint8_t>(bytes[at + i])) << shift;
    }
    return value;
}

// ParseElf looks at the section table only when the program header count is kept there, so the
// entry size and the place in the file are checked here at each call. The index is held against
// the file's size, not against `SectionCountField`.
ElfSection ReadElfSection(SourceFile& file, const ElfLayout& layout, std::uint64_t index) {
    const std::size_t used = layout.Is64 ? 64 : 40;
    if (layout.SectionEntrySize < used)
        Refuse(file, ImageErrorKind::EntrySize,
               "Its section headers are " + std::to_string(layout.SectionEntrySize) + " bytes each, fewer than the " +
                   std::to_string(used) + " a section header takes");
    // index < 2^32 and the entry size < 2^16: no overflow.
    if (index > UINT32_MAX || !Inside(layout.SectionOffset, (index + 1) * layout.SectionEntrySize, layout.FileSize))
        Refuse(file, ImageErrorKind::PastEnd,
               "Its section header table (offset " + Hex(layout.SectionOffset) + ") runs past the end of the file (" +
                   std::to_string(layout.FileSize) + " bytes)");
    // Left uninitialized: a 32-bit header fills only the first 40 bytes, and the 32-bit branch
    // below reads none beyond them.
    std::array<std::byte, 64> entry;
    ReadElfBytes(file, layout.SectionOffset + index * layout.SectionEntrySize, std::span(entry).first(used));
    const bool big = layout.BigEndian;
    ElfSection section;
    section.Type = static_cast<std::uint32_t>(ElfField(entry, 4, 4, big));
    if (layout.Is64) {
        section.Flags = ElfField(entry, 8, 8, big);
        section.Address = ElfField(entry, 16, 8, big);
        section.Offset = ElfField(entry, 24, 8, big);
        section.Size = ElfField(entry, 32, 8, big);
        section.Link = static_cast<std::uint32_t>(ElfField(entry, 40, 4, big));
        section.EntrySize = ElfField(entry, 56, 8, big);
    } else {
        section.Flags = ElfField(entry, 8, 4, big);
        section.Address = ElfField(entry, 12, 4, big);
        section.Offset = ElfField(entry, 16, 4, big);
        section.Size = ElfField(entry, 20, 4, big);
        section.Link = static_cast<std::uint32_t>(ElfField(entry, 24, 4, big));
        section.EntrySize = ElfField(entry, 36, 4, big);
    }
    return section;
}

ElfLayout ParseElf(SourceFile& file) {
    // Comes before anything is read, because the headers, the tables and overlapping segments are
    // read at offsets in no fixed order.
    if (file.IsStream())
        Refuse(file, ImageErrorKind::Stream,
               file.Path() == "-" ? "An ELF image cannot be read from a stream such as standard input; name the file"
                                  : "An ELF image cannot be read from a stream (a pipe, a device, or a file that "
                                    "gives no size), which reads only once; copy it to a regular file first");
    ElfLayout layout;
    layout.FileSize = file.Size();
    const std::uint64_t size = layout.FileSize;
    if (size == 0) Refuse(file, ImageErrorKind::Empty, "The file is empty");

    std::array<std::byte, 64> header{};
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(size, header.size()));
    ReadElfBytes(file, 0, std::span(header).first(have));
    constexpr std::array<std::uint8_t, 4> kMagic{0x7F, 'E', 'L', 'F'};
    // Going byte by byte tells a cut file from a foreign one: a file of just 7F 45 is reported as
    // truncated, while one that starts with 00 fails on the magic, however short it is.
    for (std::size_t i = 0; i < kMagic.size(); ++i) {
        if (i == have) Refuse(file, ImageErrorKind::Truncated, "The file ends inside its ELF header (" + std::to_string(have) + " bytes)");
        if (std::to_integer<std::uint8_t>(header[i]) != kMagic[i])
            Refuse(file, ImageErrorKind::Magic, "It is no ELF file: it does not begin with 7F 45 4C 46 (\"\\x7F\" \"ELF\")");
    }
    const auto byteAt = [&](std::size_t at) { return std::to_integer<unsigned>(header[at]); };
    const std::string cut = "The file ends inside its ELF header (" + std::to_string(have) + " bytes)";
    // Class and encoding are each tested as soon as their byte is known to exist, so a bad value
    // is reported even if the file ends soon after. Both must be known before any wider field is
    // read, since they decide its place and byte order.
    if (have <= 4) Refuse(file, ImageErrorKind::Truncated, cut);
    if (byteAt(4) != 1 && byteAt(4) != 2)
        Refuse(file, ImageErrorKind::ElfClass,
               "Its ELF class is " + FormatHex(byteAt(4), 2) + ", neither 01 (32-bit) nor 02 (64-bit)");
    if (have <= 5) Refuse(file, ImageErrorKind::Truncated, cut);
    if (byteAt(5) != 1 && byteAt(5) != 2)
        Refuse(file, ImageErrorKind::ElfEncoding,
               "Its data encoding is " + FormatHex(byteAt(5), 2) + ", neither 01 (little-endian) nor 02 (big-endian)");
    layout.Is64 = byteAt(4) == 2;
    layout.BigEndian = byteAt(5) == 2;
    const bool is64 = layout.Is64, big = layout.BigEndian;
    const std::size_t headerSize = is64 ? 64 : 52;
    if (have < headerSize)
        Refuse(file, ImageErrorKind::Truncated,
               "The file ends inside its ELF header (" + std::to_string(have) + " of " + std::to_string(headerSize) +
                   " bytes)");

    layout.Machine = static_cast<std::uint16_t>(ElfField(header, 18, 2, big));
    // The whole header is present from here on. Addresses and offsets take 8 bytes in a 64-bit
    // file and 4 in a 32-bit one, which is why the fields after them sit at different places.
    const std::uint64_t phoff = ElfField(header, is64 ? 32 : 28, is64 ? 8 : 4, big);
    layout.SectionOffset = ElfField(header, is64 ? 40 : 32, is64 ? 8 : 4, big);
    const std::uint64_t phentsize = ElfField(header, is64 ? 54 : 42, 2, big);
    std::uint64_t phnum = ElfField(header, is64 ? 56 : 44, 2, big);
    layout.SectionEntrySize = ElfField(header, is64 ? 58 : 46, 2, big);
    layout.SectionCountField = ElfField(header, is64 ? 60 : 48, 2, big);
    if (phnum == kExtendedCount) {
        // Too many for the field: the count is section header 0's sh_info.
        const std::size_t used = is64 ? 64 : 40;
        if (layout.SectionEntrySize < used || !Inside(layout.SectionOffset, used, size))
            Refuse(file, ImageErrorKind::PastEnd,
                   "Its program header count is in its first section header, which the file does not hold whole");
        std::array<std::byte, 64> entry;
        ReadElfBytes(file, layout.SectionOffset, std::span(entry).first(used));
        phnum = ElfField(entry, is64 ? 44 : 28, 4, big);
    }
    // Only a count taken from the section header can exceed this, as the header's own field gives
    // at most 65,534 without the escape value.
    if (phnum > kMostProgramHeaders)
        Refuse(file, ImageErrorKind::HeaderCount,
               "It has " + std::to_string(phnum) + " program headers; at most 65,535 are read");

    const std::size_t used = is64 ? 56 : 32;
    if (phnum > 0 && phentsize < used)
        Refuse(file, ImageErrorKind::EntrySize,
               "Its program headers are " + std::to_string(phentsize) + " bytes each, fewer than the " +
                   std::to_string(used) + " a program header takes");
    // Three entries of 56 bytes at offset 64 need a file of at least 232 bytes. With no program
    // headers the offset and entry size are not looked at, and LayOut refuses the file for having
    // no data.
    if (phnum > 0 && !Inside(phoff, phnum * phentsize, size))
        Refuse(file, ImageErrorKind::PastEnd,
               "Its program header table (offset " + Hex(phoff) + ", " + std::to_string(phnum) + " entries of " +
                   std::to_string(phentsize) + " bytes) runs past the end of the file (" + std::to_string(size) +
                   " bytes)");

    TableReader table(file, phoff, phentsize, used);
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::span<const std::byte> entry = table.Entry(i, phnum);
        // The type is the first 4 bytes of an entry in both classes, so it can be tested before
        // the rest is decoded.
        if (ElfField(entry, 0, 4, big) != kLoad) continue;
        const ElfSegment segment = ProgramHeader(entry, is64, big, static_cast<std::uint32_t>(i));
        const std::string name = "Program header " + std::to_string(i);
        // The reverse is normal: memory beyond the file bytes, such as zero-initialized data, has
        // nothing in the file and does not enter the layout.
        if (segment.FileSize > segment.MemorySize)
            Refuse(file, ImageErrorKind::SegmentSize,
                   name + " holds more bytes in the file (" + Hex(segment.FileSize) + ") than in memory (" +
                       Hex(segment.MemorySize) + ")");
        if (segment.FileSize > 0 && !Inside(segment.Offset, segment.FileSize, size))
            Refuse(file, ImageErrorKind::PastEnd,
                   name + ": its bytes (offset " + Hex(segment.Offset) + ", " + Hex(segment.FileSize) +
                       " bytes) run past the end of the file (" + std::to_string(size) + " bytes)");
        // The image's size is its highest address + 1, which must be a
        // 64-bit number: the last byte lies at FFFFFFFFFFFFFFFE at most.
        if (segment.FileSize > UINT64_MAX - segment.PhysicalAddress)
            Refuse(file, ImageErrorKind::Address,
                   name + ": its bytes at load address " + Hex(segment.PhysicalAddress) + " (" +
                       Hex(segment.FileSize) + " bytes) run past the top of the address space "
                       "(FFFFFFFFFFFFFFFE is the highest address an image holds)");
        // Segments without file bytes are kept as well, so users of `Loads` have to test
        // `FileSize` themselves.
        layout.Loads.push_back(segment);
    }
    LayOut(file, layout);
    return layout;
}

// Translates a field at a load address into the file offsets that must change, and writes nothing
// itself. `layout` has to describe the file as it stands, since the offsets come straight from its
// segments.
std::vector<ElfFilePatch> ElfFieldPatches(const ElfLayout& layout, const std::string& path, std::uint64_t address,
                                          std::span<const std::byte> field) {
    const std::uint64_t size = field.size();
    const bool fits = size <= UINT64_MAX - address;
    // The size is compared first so that `FileSize - size` cannot wrap. One segment must hold the
    // whole field; two that each hold half do not count, even if they adjoin.
    const auto holds = [&](const ElfSegment& s) {
        return s.FileSize > 0 && address >= s.PhysicalAddress && size <= s.FileSize &&
               address - s.PhysicalAddress <= s.FileSize - size;
    };
    if (size == 0 || !fits || std::none_of(layout.Loads.begin(), layout.Loads.end(), holds))
        throw StoreError(MessageName(path) + ": the field at " + FormatHex(address, 8) + " (" +
                         std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                         ") does not lie inside one loadable segment's bytes in the file, so the ELF has no bytes "
                         "to hold it; reserve it in the linker script: a section of its own for the value, kept "
                         "with KEEP, in a memory region the program is loaded into");
    // Every segment that loads a byte of the field holds it in its file
    // bytes: segments may overlap (with equal bytes), and each must keep
    // agreeing with the others.
    std::map<std::uint64_t, std::byte> bytes;
    // A 4-byte field at 0x1010, in a segment loaded at 0x1000 from file offset 0x400, goes to
    // offsets 0x410 to 0x413. A segment that holds only part of the field is given just that part,
    // and one that misses it has `from` at or above `to`, so the loop does not run.
    for (const ElfSegment& segment : layout.Loads) {
        if (segment.FileSize == 0) continue;
        const std::uint64_t start = segment.PhysicalAddress, end = start + segment.FileSize;
        const std::uint64_t from = std::max(start, address), to = std::min(end, address + size);
        for (std::uint64_t at = from; at < to; ++at) {
            const std::byte value = field[static_cast<std::size_t>(at - address)];
            // `emplace` keeps the value already there. Reaching an offset twice is fine when both
            // want the same byte, as when two segments share file bytes; different values cannot
            // both be stored.
            const auto [where, added] = bytes.emplace(segment.Offset + (at - start), value);
            if (!added && where->second != value)
                throw StoreError(MessageName(path) + ": the field at " + FormatHex(address, 8) +
                                 " takes two places in the ELF that are one byte of the file; store it elsewhere");
        }
    }
    // The map yields offsets in ascending order, so adjoining bytes join into one patch: 0x410,
    // 0x411 and 0x500 give a patch of two bytes and a patch of one.
    std::vector<ElfFilePatch> patches;
    for (const auto& [offset, value] : bytes) {
        if (patches.empty() || patches.back().Offset + patches.back().Bytes.size() != offset)
            patches.push_back({offset, {}});
        patches.back().Bytes.push_back(value);
    }
    return patches;
}

} // namespace vellomar
