#pragma once

// An ELF file's linker symbols as image addresses, and the "@NAME+HEX"
// syntax that names an address by one: "--store @__app_crc" stores where the
// linker put __app_crc, in the memory the ELF loads.

#include "vellomar/SourceFile.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

// An address given as a symbol and an offset: "@NAME" (offset 0),
// "@NAME+HEX" or "@NAME-HEX".
struct SymbolAddress {
    std::string Name;
    std::uint64_t Offset = 0;
    bool Negative = false; // the offset is taken away ("-HEX")
    friend bool operator==(const SymbolAddress&, const SymbolAddress&) = default;
};

enum class SymbolErrorKind : std::uint8_t {
    Syntax,    // text that begins with '@' but is no symbol address
    Unknown,   // no symbol of that name
    Ambiguous, // several symbols of that name with different addresses
    Range,     // the symbol's address plus or minus the offset lies outside 0 to FFFFFFFFFFFFFFFF
};

// "symbol-syntax", "unknown-symbol", "ambiguous-symbol", "symbol-range": for
// machine-readable output; none is the name of a file or image error's kind.
std::string_view KindName(SymbolErrorKind kind);

// A symbol address that cannot be read or resolved; the message names the
// symbol (and, when resolving, the file).
class SymbolError : public std::invalid_argument {
public:
    SymbolError(SymbolErrorKind kind, std::string name, const std::string& message)
        : std::invalid_argument(message), kind_(kind), name_(std::move(name)) {}
    SymbolErrorKind Kind() const { return kind_; }
    // The symbol's name (for Syntax: the text as given).
    const std::string& Name() const { return name_; }

private:
    SymbolErrorKind kind_;
    std::string name_;
};

// Reads `text` as a symbol address: '@', a name of one or more characters
// up to the first '+' or '-' (none a blank or control character), then
// optionally '+' or '-' and one or more hexadecimal digits with at most 16
// significant ones (as an address field takes them). Text that does not
// begin with '@' is no symbol address: nullopt, for the caller to read as a
// plain address. Anything else beginning with '@' throws SymbolError
// (Syntax).
std::optional<SymbolAddress> ParseSymbolAddress(std::string_view text);

// One defined symbol of the file: its value (its run address) and the load
// address it is read at in the image.
struct ElfSymbol {
    std::string Name;
    std::uint64_t Value = 0;   // st_value; for an ARM Thumb function without its Thumb bit
    std::uint64_t Address = 0; // Value moved to the load address (see ReadElfSymbols)
    std::uint64_t Size = 0;    // st_size
    friend bool operator==(const ElfSymbol&, const ElfSymbol&) = default;
};

// The named symbols of one ELF file.
class ElfSymbols {
public:
    ElfSymbols(std::string path, std::vector<ElfSymbol> symbols, bool hasTable);

    const std::string& Path() const { return path_; }
    // Every symbol, by name and then address; a name may come more than once.
    const std::vector<ElfSymbol>& All() const { return symbols_; }

    // The load address of the symbol `name`. No symbol of that name, or two
    // of it at different addresses, throw SymbolError naming the symbol and
    // the file.
    std::uint64_t Resolve(std::string_view name) const;
    // The symbol's load address plus or minus the offset; one outside 0 to
    // FFFFFFFFFFFFFFFF throws SymbolError (Range), never wraps.
    std::uint64_t Resolve(const SymbolAddress& address) const;

private:
    std::string path_;
    std::vector<ElfSymbol> symbols_;
    bool hasTable_;
};

// Reads the symbols of the ELF file `file`: its .symtab section's (the
// section of type SHT_SYMTAB), or when it has none its .dynsym's; a file
// with neither has no symbols. Undefined symbols, section and file symbols
// and nameless ones are left out. A symbol's value is its run address; where
// the segment holding it loads elsewhere (p_vaddr is not p_paddr, as .data
// copied from flash to RAM at start-up), its address is moved to the load
// address through that segment. The segment holding a symbol of a section
// is the PT_LOAD segment whose run range holds the section's address; for
// any other symbol (absolute, common) the one whose run range holds its
// value; none: the address is the value. The file is checked as OpenImageSource
// checks an ELF; a damaged section header table, symbol table or string
// table throws ImageFormatError. Nothing outside the file is read.
ElfSymbols ReadElfSymbols(SourceFile& file);
ElfSymbols ReadElfSymbols(const std::string& path);

} // namespace vellomar
