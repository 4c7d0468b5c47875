/*
 * Turns an ELF file's symbol table into names with load addresses, and resolves references such as
 * @NAME+HEX against them. ReadElfSymbols parses the layout, reads the section headers, picks one
 * symbol table with its linked string table, and moves symbol values from run addresses to load
 * addresses through the PT_LOAD segments. The result is an ElfSymbols, which sorts its list once
 * on construction; both Resolve overloads rely on that order. ParseSymbolAddress needs no file, so
 * a reference can be checked for syntax before an ELF is read. Damage in the file raises
 * ImageFormatError, while a bad reference raises SymbolError.
 */
#include "vellomar/ElfSymbols.h"

#include "image/elf/ElfFile.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/MessageName.h"
#include "vellomar/RangeEntry.h"

#include <algorithm>

namespace vellomar {

namespace {

constexpr std::uint32_t kSymbolTable = 2;  // SHT_SYMTAB
constexpr std::uint32_t kDynamicTable = 11; // SHT_DYNSYM
constexpr std::uint64_t kAllocated = 2;     // SHF_ALLOC
constexpr std::uint64_t kFirstReserved = 0xFF00; // SHN_LORESERVE: st_shndx from here on names no section
// Values of a symbol's type, the low four bits of its info byte.
constexpr unsigned kSectionSymbol = 3, kFileSymbol = 4, kFunction = 2;
constexpr std::uint16_t kArm = 40; // EM_ARM

[[noreturn]] void Refuse(const SourceFile& file, ImageErrorKind kind, const std::string& reason) {
    ImageFormatError error(file.Path(), kind, reason);
    error.SetFormat(kElfFormat);
    throw error;
}

// Comparing by subtraction keeps huge values from wrapping. With offset FFFFFFFFFFFFFFF0, length
// 20 and size 1000 (hex), the plain sum would wrap to 10 and pass; here the offset alone already
// fails. A zero length at exactly the end is accepted.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

std::string Quoted(std::string_view name) { return QuotedMessageName(name); }

// The bytes of a section, which must lie in the file.
std::vector<std::byte> SectionBytes(SourceFile& file, const ElfLayout& layout, const ElfSection& section,
                                    const std::string& what) {
    // Checked before the allocation below, so a damaged size field can't ask for more memory than
    // the file is long.
    if (!Inside(section.Offset, section.Size, layout.FileSize))
        Refuse(file, ImageErrorKind::PastEnd,
               "Its " + what + " (offset " + FormatHex(section.Offset, 8) + ", " + FormatHex(section.Size, 8) +
                   " bytes) runs past the end of the file (" + std::to_string(layout.FileSize) + " bytes)");
    std::vector<std::byte> bytes(static_cast<std::size_t>(section.Size));
    ReadElfBytes(file, section.Offset, bytes);
    return bytes;
}

// Where a symbol lies in the image: its run address moved through the
// segment whose run range holds `runAddress` (a section's address, or the
// value itself), when that segment loads elsewhere.
std::uint64_t LoadAddress(const ElfLayout& layout, std::uint64_t value, std::uint64_t runAddress, bool emptySection) {
    // The first segment in table order that holds the run address decides. For a segment running
    // at 20000000 and loaded at 08004000, the value 20000010 becomes 08004010.
    for (const ElfSegment& segment : layout.Loads) {
        const std::uint64_t offset = runAddress - segment.VirtualAddress;
        // The subtraction above wraps when the address lies below the segment, so the first test
        // must hold before the offset means anything. An empty section may sit exactly at the
        // segment's end, as an end marker does, and still belongs to it.
        const bool holds = runAddress >= segment.VirtualAddress &&
                           (offset < segment.MemorySize || (emptySection && offset == segment.MemorySize));
        if (holds) return value - segment.VirtualAddress + segment.PhysicalAddress;
    }
    // No segment holds it, so the run address stands as the load address.
    return value;
}

} // namespace

std::string_view KindName(SymbolErrorKind kind) {
    switch (kind) {
    case SymbolErrorKind::Unknown: return "unknown-symbol";
    case SymbolErrorKind::Ambiguous: return "ambiguous-symbol";
    case SymbolErrorKind::Range: return "symbol-range";
    case SymbolErrorKind::Syntax: break;
    }
    return "symbol-syntax";
}

// An empty result means the text has no leading @ and is no symbol reference at all; text that has
// one but is malformed throws. "@table-10" gives the name table, Negative set and Offset 0x10.
std::optional<SymbolAddress> ParseSymbolAddress(std::string_view text) {
    if (text.empty() || text.front() != '@') return std::nullopt;
    const auto refuse = [&]() -> SymbolError {
        return SymbolError(SymbolErrorKind::Syntax, std::string(text),
                           Quoted(text) + " is no symbol address: @NAME, @NAME+HEX or @NAME-HEX, HEX being " +
                               kHexFieldRuleText);
    };
    const std::string_view rest = text.substr(1);
    // The first sign ends the name, so a name containing + or - can't be written here: "@a-b"
    // means a minus 0xB.
    const std::size_t sign = rest.find_first_of("+-");
    SymbolAddress address;
    address.Name = std::string(rest.substr(0, sign));
    if (address.Name.empty()) throw refuse();
    for (const char c : address.Name) {
        // Through unsigned char, bytes from 0x80 up (UTF-8 names) compare above the space and
        // pass; a signed char would make them negative and refuse them.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F) throw refuse();
    }
    if (sign == std::string_view::npos) return address;
    address.Negative = rest[sign] == '-';
    const FieldValue offset = ParseHexField(rest.substr(sign + 1));
    if (!std::holds_alternative<std::uint64_t>(offset)) throw refuse();
    address.Offset = std::get<std::uint64_t>(offset);
    return address;
}

ElfSymbols::ElfSymbols(std::string path, std::vector<ElfSymbol> symbols, bool hasTable)
    : path_(std::move(path)), symbols_(std::move(symbols)), hasTable_(hasTable) {
    // Resolve searches this order by name and compares the first and last address within one name,
    // so both keys are needed.
    std::sort(symbols_.begin(), symbols_.end(), [](const ElfSymbol& a, const ElfSymbol& b) {
        return a.Name != b.Name ? a.Name < b.Name : a.Address < b.Address;
    });
}

std::uint64_t ElfSymbols::Resolve(std::string_view name) const {
    // equal_range calls the comparison with the symbol on either side, so the lambda picks its
    // form by the type of its first argument.
    const auto [first, last] = std::equal_range(
        symbols_.begin(), symbols_.end(), name, [](const auto& a, const auto& b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, ElfSymbol>) return std::string_view(a.Name) < b;
            else return a < std::string_view(b.Name);
        });
    if (first == last)
        throw SymbolError(SymbolErrorKind::Unknown, std::string(name),
                          MessageName(path_) + ": no symbol " + Quoted(name) +
                              (hasTable_ ? "" : " (the file has no symbol table)"));
    // Sorted by address within the name: the first and last differ if any do.
    if (first->Address != std::prev(last)->Address)
        throw SymbolError(SymbolErrorKind::Ambiguous, std::string(name),
                          MessageName(path_) + ": the symbol " + Quoted(name) + " has more than one address (" +
                              FormatHex(first->Address, 8) + " and " + FormatHex(std::prev(last)->Address, 8) +
                              "); give the address instead");
    return first->Address;
}

std::uint64_t ElfSymbols::Resolve(const SymbolAddress& address) const {
    const std::uint64_t base = Resolve(address.Name);
    // Tested before the arithmetic, which would wrap silently. With base 10, subtracting 10 gives
    // address 0 and is allowed; subtracting 11 is refused.
    const bool outside = address.Negative ? address.Offset > base : address.Offset > UINT64_MAX - base;
    if (outside)
        throw SymbolError(SymbolErrorKind::Range, address.Name,
                          MessageName(path_) + ": @" + address.Name + (address.Negative ? "-" : "+") +
                              FormatHex(address.Offset, 1) + " lies " +
                              (address.Negative ? "below address 0" : "above address FFFFFFFFFFFFFFFF") + " (" +
                              Quoted(address.Name) + " is at " + FormatHex(base, 8) + ")");
    return address.Negative ? base - address.Offset : base + address.Offset;
}

ElfSymbols ReadElfSymbols(SourceFile& file) {
    const ElfLayout layout = ParseElf(file);
    if (layout.SectionOffset == 0) return ElfSymbols(file.Path(), {}, false);

    // The section count: e_shnum, or when that is 0 section header 0's
    // sh_size (a file with more sections than the field holds).
    std::uint64_t count = layout.SectionCountField;
    if (count == 0) count = ReadElfSection(file, layout, 0).Size;
    // At least 1, so the division below is defined; an entry size of 0 is then refused by
    // ReadElfSection. Dividing first also keeps count * entry from overflowing: 1000 bytes hold at
    // most 25 entries of 40.
    const std::uint64_t entry = std::max<std::uint64_t>(layout.SectionEntrySize, 1);
    if (count > layout.FileSize / entry || !Inside(layout.SectionOffset, count * entry, layout.FileSize))
        Refuse(file, ImageErrorKind::PastEnd,
               "Its section header table (offset " + FormatHex(layout.SectionOffset, 8) + ", " +
                   std::to_string(count) + " entries) runs past the end of the file (" +
                   std::to_string(layout.FileSize) + " bytes)");
    std::vector<ElfSection> sections;
    sections.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) sections.push_back(ReadElfSection(file, layout, i));

    // The full symbol table is preferred, and the dynamic one serves only when there is none, as
    // in a stripped file. Just the first table of the chosen type is read.
    auto table = std::find_if(sections.begin(), sections.end(), [](const ElfSection& s) { return s.Type == kSymbolTable; });
    if (table == sections.end())
        table = std::find_if(sections.begin(), sections.end(), [](const ElfSection& s) { return s.Type == kDynamicTable; });
    if (table == sections.end()) return ElfSymbols(file.Path(), {}, false);

    const bool is64 = layout.Is64, big = layout.BigEndian;
    // The bytes a symbol takes in each class. Larger entries are accepted, stepping by EntrySize
    // and reading only this much; the check also rules out a zero divisor below.
    const std::size_t used = is64 ? 24 : 16;
    if (table->EntrySize < used)
        Refuse(file, ImageErrorKind::EntrySize,
               "Its symbols are " + std::to_string(table->EntrySize) + " bytes each, fewer than the " +
                   std::to_string(used) + " a symbol takes");
    if (table->Link >= sections.size())
        Refuse(file, ImageErrorKind::PastEnd,
               "Its symbol table names string table " + std::to_string(table->Link) + " of " +
                   std::to_string(sections.size()) + " sections");
    const std::vector<std::byte> symbols = SectionBytes(file, layout, *table, "symbol table");
    const std::vector<std::byte> strings = SectionBytes(file, layout, sections[table->Link], "string table");

    std::vector<ElfSymbol> named;
    const std::uint64_t entries = table->Size / table->EntrySize;
    // Entry 0 is ELF's reserved null symbol. The division drops a partial entry at the end: 100
    // bytes at 24 each give 4 entries, of which 1 to 3 are read.
    for (std::uint64_t i = 1; i < entries; ++i) {
        const std::span<const std::byte> symbol =
            std::span(symbols).subspan(static_cast<std::size_t>(i * table->EntrySize), used);
        const std::uint64_t nameAt = ElfField(symbol, 0, 4, big);
        // The two classes order their fields differently, hence the paired offsets: info, section
        // index, value and size lie at 4, 6, 8 and 16 in 64-bit files, and at 12, 14, 4 and 8 in
        // 32-bit ones.
        const unsigned info = static_cast<unsigned>(ElfField(symbol, is64 ? 4 : 12, 1, big));
        const std::uint64_t shndx = ElfField(symbol, is64 ? 6 : 14, 2, big);
        std::uint64_t value = ElfField(symbol, is64 ? 8 : 4, is64 ? 8 : 4, big);
        const std::uint64_t size = ElfField(symbol, is64 ? 16 : 8, is64 ? 8 : 4, big);
        const unsigned type = info & 0xF;
        // Section index 0 marks a symbol defined elsewhere, which has no address here. Skipping
        // comes before the name checks, so a bad name on a skipped entry doesn't refuse the file.
        if (shndx == 0 || type == kSectionSymbol || type == kFileSymbol) continue;
        if (nameAt >= strings.size())
            Refuse(file, ImageErrorKind::PastEnd, "Symbol " + std::to_string(i) + "'s name lies past the end of its string table");
        const auto* begin = reinterpret_cast<const char*>(strings.data()) + nameAt;
        const auto* end = reinterpret_cast<const char*>(strings.data()) + strings.size();
        const auto* nul = std::find(begin, end, '\0');
        if (nul == end)
            Refuse(file, ImageErrorKind::PastEnd, "Symbol " + std::to_string(i) + "'s name runs past the end of its string table");
        if (nul == begin) continue;
        // An ARM function's bit 0 says it is Thumb code; its address is even.
        if (layout.Machine == kArm && type == kFunction) value &= ~std::uint64_t{1};
        std::uint64_t address = value;
        // The section's address, not the symbol's value, chooses the segment, so a symbol marking
        // a section's end stays with its own segment even where the next one begins. Symbols of
        // sections that take no memory keep their value.
        if (shndx < kFirstReserved) {
            if (shndx < sections.size() && (sections[shndx].Flags & kAllocated))
                address = LoadAddress(layout, value, sections[shndx].Address, sections[shndx].Size == 0);
        } else {
            // No section to go by, so the value itself is looked up.
            address = LoadAddress(layout, value, value, false);
        }
        named.push_back({std::string(begin, nul), value, address, size});
    }
    return ElfSymbols(file.Path(), std::move(named), true);
}

// The file is closed on return; the result holds its own copies of the names.
ElfSymbols ReadElfSymbols(const std::string& path) {
    const std::unique_ptr<SourceFile> file = OpenSourceFile(path);
    return ReadElfSymbols(*file);
}

} // namespace vellomar
