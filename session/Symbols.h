#pragma once

// Addresses named by linker symbols: "--start @__app_start", "--to
// @__app_end-1", "--store @__app_crc", and the window's fields the same.
// Options are read before any file is opened, so a symbol's text is kept in
// the Recipe (its field holding a stand-in) and resolved for each file
// right after it is opened, by ResolveSymbols, which both front ends call.

#include "vellomar/ElfSymbols.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellomar {

struct Recipe;

// The recipe's fields an address option sets.
enum class AddressField : std::uint8_t {
    Start,    // --start
    To,       // --to
    Exclude,  // one --exclude range
    Store,    // --store
    Verify,   // --verify
    Identify, // --identify's field
};

// An address counted back from the data's end, one past its last byte (a
// binary's size, an image's highest address + 1): "END", "END-4". Builds
// of different lengths keep their checksum there.
struct EndAddress {
    std::uint64_t Back = 0;
    friend bool operator==(const EndAddress&, const EndAddress&) = default;
};

// An address as given: a number, a symbol and its offset, or counted from
// the data's end.
using AddressText = std::variant<std::uint64_t, SymbolAddress, EndAddress>;

// One option's value that names an address by a symbol or from the data's
// end, waiting for its file.
struct SymbolicAddress {
    AddressField Field = AddressField::Start;
    std::string Option; // as the front end names it: "--start", or a field's caption
    std::string Text;   // the whole value as given
    AddressText First;  // the address, or a range's start
    // A range's (--exclude, --identify) second part: its last byte, or its
    // length; none for a single address.
    std::optional<AddressText> Second;
    bool SecondIsLength = false;
    std::size_t Index = 0; // for Exclude: which of the recipe's excluded ranges
    friend bool operator==(const SymbolicAddress&, const SymbolicAddress&) = default;
};

// A symbolic address that cannot be used for a file: a symbol for a file
// that is no ELF, a name the file does not have or has twice, an address
// counted back from the end further than the data reaches (or from the end
// of a stream, which has none until it is read), or bounds that once
// resolved end before they start. The message names the option and the
// symbol; Kind is for machine-readable output ("symbol-not-elf",
// "inverted-range", "field-size", "before-data", "no-end" or a
// SymbolError's kind name).
class AddressError : public std::invalid_argument {
public:
    AddressError(std::string kind, const std::string& message)
        : std::invalid_argument(message), kind_(std::move(kind)) {}
    const std::string& Kind() const { return kind_; }

private:
    std::string kind_;
};

// Reads the value of a single-address option (Start, To, Store, Verify):
// hexadecimal under the field rules (a 0x or 0X prefix allowed where
// `prefix`), a symbol address ("@NAME", "@NAME+HEX", "@NAME-HEX") or an
// address from the data's end ("END", "END-HEX"), either kept for
// ResolveSymbols in place of any the field had. Gives the message for text
// that is none of these.
std::optional<std::string> ReadAddressOption(Recipe& recipe, AddressField field, std::string_view option,
                                             const std::string& text, bool prefix = true);

// Whether a single address's text is resolved for each file, a symbol
// ("@NAME...") or from the data's end ("END..."), rather than a number: a
// window's fields send such text through ResolveAddressField.
bool IsSymbolicAddress(std::string_view text);

// Whether `text` is a range (START-END or START+LENGTH) with a symbol or
// the data's end in it.
bool IsSymbolicRange(std::string_view text);

// Reads a range with a symbol in it for Exclude (appended to the recipe's
// excluded ranges as a stand-in) or Identify: START-END or START+LENGTH,
// each bound a hexadecimal number, a symbol address or an address from the
// end, a length a number. The start takes the symbol's offset when one
// follows it and something still follows that ("@a+10+4": from @a+10, 4
// bytes; "@a+4": from @a, 4 bytes; "@a-@b": from @a to @b; "END-8+4": from
// END-8, 4 bytes; "END-8-END-5": the same). A field (Identify) counted from
// the end must take 1 to 8 bytes and end at the end or before it
// (END-M+N with M at least N). Gives the message for text that does not
// read so.
std::optional<std::string> ReadSymbolicRange(Recipe& recipe, AddressField field, std::string_view option,
                                             const std::string& text);

// The text a field's symbolic value was given as, when it has one: the
// Start, To, Store, Verify or Identify field's, or the excluded range's at
// `index`.
std::optional<std::string> SymbolicText(const Recipe& recipe, AddressField field, std::size_t index = 0);

// What one symbol in an option resolved to, for --debug.
struct ResolvedSymbol {
    std::string Option;      // "--to"
    std::string Text;        // the part naming it, "@__app_end-1"
    std::string Name;        // "__app_end"
    std::uint64_t Symbol = 0;  // the symbol's load address
    std::uint64_t Address = 0; // with the offset
};

// "--to @__app_end-1: __app_end is at 08000400, so 080003FF".
std::string ResolvedLine(const ResolvedSymbol& resolved);

// Resolves every symbolic address of the recipe against the file `opened`
// (a source as OpenInput gives it: an ELF image is read for its symbols by
// its path; END is its data's end), setting each field to its address and
// emptying the list; does nothing for a recipe without any. Refuses
// (AddressError) a symbol for a file that is not read as ELF, a name it
// lacks or has at two addresses, END-HEX before address 0 and END in a
// stream, and bounds that end before they start, naming the option.
// Reading the symbols throws the engine's file and image errors.
std::vector<ResolvedSymbol> ResolveSymbols(Recipe& recipe, const SourceFile& opened);

// The same against symbols already read, END standing for `end` (none: a
// recipe with END in it is refused).
std::vector<ResolvedSymbol> ResolveSymbols(Recipe& recipe, const ElfSymbols& symbols,
                                           std::optional<std::uint64_t> end = std::nullopt);

// Where the data of `opened` (as OpenInput gave it) ends, one past its last
// byte: an image's highest address + 1, a file's size; none for a stream.
std::optional<std::uint64_t> DataEndOf(const SourceFile& opened);

// The distance from the data's end at which the recipe's --identify field
// starts, where both its bounds are counted from the end (END-M+N,
// END-M-END-K): M; else none.
std::optional<std::uint64_t> IdentifyBeforeEnd(const Recipe& recipe);

// The same for the end (one past the last byte) of the range --to gives,
// where --to counts from the end (END-K: K - 1).
std::optional<std::uint64_t> ToBeforeEnd(const Recipe& recipe);

// The same for the start --start gives, where it counts from the end
// (END-S: S).
std::optional<std::uint64_t> StartBeforeEnd(const Recipe& recipe);

// One address as a window's field holds it, over the file `opened` (as
// OpenInput gave it): hexadecimal digits, or a symbol address or an
// address from the data's end resolved through ResolveSymbols. Gives the address, or the message saying what is
// wrong (`caption` names the field), also for a file whose symbols cannot
// be read.
std::variant<std::uint64_t, std::string> ResolveAddressField(const std::string& text, std::string_view caption,
                                                             const SourceFile& opened);

// "ADDRESS NAME" for each symbol but ARM's mapping symbols ($t, $d, ...),
// sorted by address and then name (as --list-symbols prints them).
std::vector<std::string> SymbolListing(const ElfSymbols& symbols);

} // namespace vellomar
