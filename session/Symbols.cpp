#include "Symbols.h"

#include "OpenInput.h"
#include "Options.h"
#include "Recipe.h"

#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/ImageSource.h"
#include "vellomar/MessageName.h"
#include "vellomar/RangeEntry.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace vellomar {

namespace {

constexpr std::string_view kElfInput = "elf";

constexpr const char* kSymbolicRangeRule =
    "START-END or START+LENGTH, each bound hexadecimal digits, a symbol address (@NAME, @NAME+HEX or "
    "@NAME-HEX) or an address from the data's end (END or END-HEX), the length hexadecimal digits.";

constexpr const char* kEndRule = "END counts back from the data's end: END (one past the last byte) or END-HEX.";

// Whether `text` begins with the word END (in any case), alone or before
// an offset.
bool StartsWithEnd(std::string_view text) {
    if (text.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "END"[i]) return false;
    return text.size() == 3 || text[3] == '-' || text[3] == '+';
}

// "END" or "END-HEX" (the offset with or without a 0x prefix where
// `prefix`); none for text that does not begin with END, and the message
// for text that does but reads no further.
std::variant<std::monostate, EndAddress, std::string> ParseEndAddress(std::string_view option, const std::string& text,
                                                                      bool prefix) {
    if (!StartsWithEnd(text)) return std::monostate{};
    if (text.size() == 3) return EndAddress{0};
    const std::string offset = text.substr(4);
    const FieldValue value = ParseHexField(prefix ? WithoutHexPrefix(offset) : offset);
    if (text[3] != '-' || std::holds_alternative<InputError>(value)) return FieldError(option, text, kEndRule).Message;
    return EndAddress{std::get<std::uint64_t>(value)};
}

void SetAddress(Recipe& recipe, AddressField field, std::uint64_t address) {
    switch (field) {
    case AddressField::Start: recipe.Start = address; break;
    case AddressField::To: recipe.To = address; break;
    case AddressField::Store:
        if (!recipe.Store) recipe.Store.emplace();
        recipe.Store->Address = address;
        break;
    case AddressField::Verify: recipe.Verify = address; break;
    case AddressField::Exclude:
    case AddressField::Identify: break; // ranges: set whole by their entries
    }
}

void Forget(Recipe& recipe, AddressField field) {
    std::erase_if(recipe.Symbolic, [&](const SymbolicAddress& symbolic) { return symbolic.Field == field; });
}

// One part of a range as typed, between separators.
struct Token {
    std::size_t From = 0, To = 0; // its place in the text
    bool Symbol = false;          // it starts with '@'
};

// A bound of one or two tokens, read as a symbol address, an address from
// the end or a number.
std::optional<AddressText> Bound(std::string_view text) {
    if (std::optional<SymbolAddress> symbol = ParseSymbolAddress(text)) return *symbol;
    const auto end = ParseEndAddress("", std::string(text), true);
    if (const auto* address = std::get_if<EndAddress>(&end)) return *address;
    if (!std::holds_alternative<std::monostate>(end)) return std::nullopt;
    const FieldValue value = ParseHexField(WithoutHexPrefix(text));
    if (std::holds_alternative<InputError>(value)) return std::nullopt;
    return std::get<std::uint64_t>(value);
}

std::string Name(const ImageFormat* format, const std::string& key) {
    return format ? std::string(format->Name) : key == kBinaryInput ? std::string("its bytes") : key;
}

} // namespace

std::optional<std::string> ReadAddressOption(Recipe& recipe, AddressField field, std::string_view option,
                                             const std::string& text, bool prefix) {
    Forget(recipe, field);
    const auto end = ParseEndAddress(option, text, prefix);
    if (const auto* bad = std::get_if<std::string>(&end)) return *bad;
    if (const auto* address = std::get_if<EndAddress>(&end)) {
        recipe.Symbolic.push_back({field, std::string(option), text, *address, std::nullopt, false, 0});
        SetAddress(recipe, field, 0); // a stand-in until the file is open
        return std::nullopt;
    }
    std::optional<SymbolAddress> symbol;
    try {
        symbol = ParseSymbolAddress(text);
    } catch (const SymbolError& e) {
        return "option " + std::string(option) + ": " + e.what();
    }
    if (symbol) {
        recipe.Symbolic.push_back({field, std::string(option), text, *symbol, std::nullopt, false, 0});
        SetAddress(recipe, field, 0); // a stand-in until the file is open
        return std::nullopt;
    }
    const FieldValue value = ParseHexField(prefix ? WithoutHexPrefix(text) : text);
    if (std::holds_alternative<InputError>(value)) return FieldError(option, text).Message;
    SetAddress(recipe, field, std::get<std::uint64_t>(value));
    return std::nullopt;
}

bool IsSymbolicAddress(std::string_view text) { return text.starts_with('@') || StartsWithEnd(text); }

bool IsSymbolicRange(std::string_view text) {
    if (text.find('@') != std::string_view::npos) return true;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((at == 0 || text[at - 1] == '-' || text[at - 1] == '+') && StartsWithEnd(text.substr(at))) return true;
    return false;
}

std::optional<std::string> ReadSymbolicRange(Recipe& recipe, AddressField field, std::string_view option,
                                             const std::string& text) {
    const std::string wrong = FieldError(option, text, kSymbolicRangeRule).Message;
    std::vector<Token> tokens;
    for (std::size_t from = 0;;) {
        const std::size_t to = std::min(text.find_first_of("+-", from), text.size());
        if (to == from) return wrong; // an empty part: "@a--4", "+4"
        tokens.push_back({from, to, text[from] == '@' || StartsWithEnd(std::string_view(text).substr(from, to - from))});
        if (to == text.size()) break;
        from = to + 1;
    }
    if (tokens.size() < 2 || tokens.size() > 4) return wrong;
    // "END-4" is one address, not a range from END to 4.
    if (tokens.size() == 2 && tokens[0].Symbol && text[tokens[0].To] == '-' && !tokens[1].Symbol &&
        StartsWithEnd(text))
        return "option " + std::string(option) + ": \"" + text + "\" is one address, not a range: " + text +
               "+LENGTH for LENGTH bytes from it (" + text + "+4 for 4)";
    // The start takes its offset when something still follows it.
    const std::size_t startTokens = tokens[0].Symbol && tokens.size() >= 3 && !tokens[1].Symbol ? 2 : 1;
    const std::size_t rest = tokens.size() - startTokens;
    const char separator = text[tokens[startTokens - 1].To];
    const bool length = separator == '+';
    if (rest > 2 || (rest == 2 && (!tokens[startTokens].Symbol || tokens.back().Symbol)) ||
        (length && (rest != 1 || tokens.back().Symbol)))
        return wrong;
    const auto part = [&](std::size_t first, std::size_t last) {
        return std::string_view(text).substr(tokens[first].From, tokens[last].To - tokens[first].From);
    };
    std::optional<AddressText> start, second;
    try {
        start = Bound(part(0, startTokens - 1));
        second = Bound(part(startTokens, tokens.size() - 1));
    } catch (const SymbolError& e) {
        return "option " + std::string(option) + " \"" + text + "\": " + e.what();
    }
    if (!start || !second) return wrong;
    if (field == AddressField::Identify && std::holds_alternative<EndAddress>(*start) &&
        (length || std::holds_alternative<EndAddress>(*second))) {
        // A field counted from the end: N bytes, at least N before the end.
        const std::uint64_t back = std::get<EndAddress>(*start).Back;
        const std::uint64_t last = length ? 0 : std::get<EndAddress>(*second).Back;
        if (!length && last > back) return "The field " + text + " ends before it starts.";
        const std::uint64_t size = length ? std::get<std::uint64_t>(*second) : back - last + 1;
        if (size < 1 || size > 8)
            return "option " + std::string(option) + ": the stored value takes 1 to 8 bytes, not " +
                   std::to_string(size);
        if (back < size)
            return "option " + std::string(option) + " \"" + text + "\": a field of " + std::to_string(size) +
                   (size == 1 ? " byte" : " bytes") + " counted from the end starts at least " + std::to_string(size) +
                   " bytes before it (END-M+N with M at least N: END-" + FormatHex(size, 1) + "+" +
                   std::to_string(size) + " for the last " + std::to_string(size) + ")";
    }

    SymbolicAddress symbolic{field, std::string(option), text, *start, *second, length, 0};
    if (field == AddressField::Exclude) {
        symbolic.Index = recipe.Settings.Excluded.size();
        recipe.Settings.Excluded.push_back({0, 0}); // a stand-in until the file is open
    } else {
        Forget(recipe, field);
        recipe.Identify = ChecksumRange{0, 0};
    }
    recipe.Symbolic.push_back(std::move(symbolic));
    return std::nullopt;
}

std::optional<std::string> SymbolicText(const Recipe& recipe, AddressField field, std::size_t index) {
    for (const SymbolicAddress& symbolic : recipe.Symbolic)
        if (symbolic.Field == field && (field != AddressField::Exclude || symbolic.Index == index))
            return symbolic.Text;
    return std::nullopt;
}

std::string ResolvedLine(const ResolvedSymbol& resolved) {
    std::string line = resolved.Option + " " + resolved.Text + ": " + resolved.Name + " is at " +
                       FormatHex(resolved.Symbol, 8);
    if (resolved.Address != resolved.Symbol) line += ", so " + FormatHex(resolved.Address, 8);
    return line;
}

std::optional<std::uint64_t> DataEndOf(const SourceFile& opened) {
    if (const auto* image = dynamic_cast<const ImageSource*>(&opened)) return image->HighestAddress() + 1;
    if (opened.IsStream()) return std::nullopt;
    return opened.Size();
}

namespace {

bool NamesSymbol(const SymbolicAddress& symbolic) {
    return std::holds_alternative<SymbolAddress>(symbolic.First) ||
           (symbolic.Second && std::holds_alternative<SymbolAddress>(*symbolic.Second));
}

std::vector<ResolvedSymbol> Resolve(Recipe& recipe, const ElfSymbols* symbols, std::optional<std::uint64_t> end,
                                    const std::string& path);

} // namespace

std::vector<ResolvedSymbol> ResolveSymbols(Recipe& recipe, const SourceFile& opened) {
    if (recipe.Symbolic.empty()) return {};
    const auto named = std::find_if(recipe.Symbolic.begin(), recipe.Symbolic.end(), NamesSymbol);
    // Addresses from the end alone need no symbols.
    if (named == recipe.Symbolic.end()) return Resolve(recipe, nullptr, DataEndOf(opened), opened.Path());
    const std::string key = InputKeyOf(opened);
    if (key != kElfInput) {
        const SymbolicAddress& first = *named;
        throw AddressError("symbol-not-elf",
                           MessageName(opened.Path()) + ": " + first.Option + " " + first.Text +
                               " names a linker symbol, but the file is read as " + Name(FindImageFormat(key), key) +
                               "; symbols name addresses in an ELF file, read with --input elf or --input auto");
    }
    const ElfSymbols symbols = ReadElfSymbols(opened.Path());
    return Resolve(recipe, &symbols, DataEndOf(opened), opened.Path());
}

std::vector<ResolvedSymbol> ResolveSymbols(Recipe& recipe, const ElfSymbols& symbols, std::optional<std::uint64_t> end) {
    return Resolve(recipe, &symbols, end, symbols.Path());
}

namespace {

std::vector<ResolvedSymbol> Resolve(Recipe& recipe, const ElfSymbols* symbols, std::optional<std::uint64_t> end,
                                    const std::string& path) {
    std::vector<ResolvedSymbol> resolved;
    const std::string file = MessageName(path) + ": ";
    const auto address = [&](const SymbolicAddress& symbolic, const AddressText& text) -> std::uint64_t {
        if (const auto* number = std::get_if<std::uint64_t>(&text)) return *number;
        if (const auto* fromEnd = std::get_if<EndAddress>(&text)) {
            if (!end)
                throw AddressError("no-end", file + symbolic.Option + " " + symbolic.Text +
                                                 " counts from the data's end, which a stream has not before it is "
                                                 "read; name a file");
            if (fromEnd->Back > *end)
                throw AddressError("before-data", file + symbolic.Option + " " + symbolic.Text +
                                                      ": the data ends at " + FormatHex(*end, 8) + ", fewer than " +
                                                      FormatHex(fromEnd->Back, 1) + " bytes from address 0");
            ResolvedSymbol line{symbolic.Option, "END", "END", *end, *end - fromEnd->Back};
            if (fromEnd->Back != 0) line.Text.append(1, '-').append(FormatHex(fromEnd->Back, 1));
            resolved.push_back(line);
            return line.Address;
        }
        const SymbolAddress& symbol = std::get<SymbolAddress>(text);
        try {
            ResolvedSymbol line{symbolic.Option, std::string(1, '@').append(symbol.Name), symbol.Name,
                                symbols->Resolve(symbol.Name), 0};
            if (symbol.Offset != 0) line.Text.append(1, symbol.Negative ? '-' : '+').append(FormatHex(symbol.Offset, 1));
            line.Address = symbols->Resolve(symbol);
            resolved.push_back(line);
            return line.Address;
        } catch (const SymbolError& e) {
            throw AddressError(std::string(KindName(e.Kind())), std::string(e.what()) + " (" + symbolic.Option + " " +
                                                                    symbolic.Text + ")");
        }
    };
    const auto inverted = [&](const SymbolicAddress& symbolic, std::uint64_t start, std::uint64_t last) {
        return AddressError("inverted-range", file + symbolic.Option + " " + symbolic.Text + ": the range ends at " +
                                                  FormatHex(last, 8) + ", before it starts at " +
                                                  FormatHex(start, 8) + ".");
    };
    bool range = false; // a bound of --start or --to was symbolic
    for (const SymbolicAddress& symbolic : recipe.Symbolic) {
        const std::uint64_t first = address(symbolic, symbolic.First);
        if (!symbolic.Second) {
            SetAddress(recipe, symbolic.Field, first);
            range = range || symbolic.Field == AddressField::Start || symbolic.Field == AddressField::To;
            continue;
        }
        const std::uint64_t second = address(symbolic, *symbolic.Second);
        // As a typed range reads (ParseExcludedRange): an end below the
        // start is refused, the whole 64-bit space cut to UINT64_MAX bytes.
        ChecksumRange bytes{first, second};
        if (!symbolic.SecondIsLength) {
            if (second < first) throw inverted(symbolic, first, second);
            bytes.Length = first == 0 && second == UINT64_MAX ? UINT64_MAX : second - first + 1;
        }
        if (symbolic.Field == AddressField::Exclude) {
            recipe.Settings.Excluded.at(symbolic.Index) = bytes;
            continue;
        }
        if (bytes.Length < 1 || bytes.Length > 8)
            throw AddressError("field-size", file + "option " + symbolic.Option + " " + symbolic.Text +
                                                 ": the stored value takes 1 to 8 bytes, not " +
                                                 std::to_string(bytes.Length));
        recipe.Identify = bytes;
    }
    // A last byte below the start less one, found only now.
    if (range && recipe.To && recipe.To < recipe.Start.value_or(0) && *recipe.To + 1 != recipe.Start.value_or(0)) {
        const auto named = std::find_if(recipe.Symbolic.begin(), recipe.Symbolic.end(), [](const SymbolicAddress& s) {
            return s.Field == AddressField::To || s.Field == AddressField::Start;
        });
        throw AddressError("inverted-range", file + named->Option + " " + named->Text + ": " +
                                                 std::string(kInvertedRangeText) + " (from " +
                                                 FormatHex(recipe.Start.value_or(0), 8) + " to " +
                                                 FormatHex(*recipe.To, 8) + ")");
    }
    recipe.Symbolic.clear();
    return resolved;
}

} // namespace

std::optional<std::uint64_t> IdentifyBeforeEnd(const Recipe& recipe) {
    for (const SymbolicAddress& symbolic : recipe.Symbolic)
        if (symbolic.Field == AddressField::Identify && std::holds_alternative<EndAddress>(symbolic.First) &&
            symbolic.Second && (symbolic.SecondIsLength || std::holds_alternative<EndAddress>(*symbolic.Second)))
            return std::get<EndAddress>(symbolic.First).Back;
    return std::nullopt;
}

std::optional<std::uint64_t> ToBeforeEnd(const Recipe& recipe) {
    for (const SymbolicAddress& symbolic : recipe.Symbolic)
        if (symbolic.Field == AddressField::To && std::holds_alternative<EndAddress>(symbolic.First)) {
            const std::uint64_t back = std::get<EndAddress>(symbolic.First).Back;
            return back == 0 ? 0 : back - 1;
        }
    return std::nullopt;
}

std::optional<std::uint64_t> StartBeforeEnd(const Recipe& recipe) {
    for (const SymbolicAddress& symbolic : recipe.Symbolic)
        if (symbolic.Field == AddressField::Start && std::holds_alternative<EndAddress>(symbolic.First))
            return std::get<EndAddress>(symbolic.First).Back;
    return std::nullopt;
}

std::variant<std::uint64_t, std::string> ResolveAddressField(const std::string& text, std::string_view caption,
                                                             const SourceFile& opened) {
    Recipe recipe;
    if (std::optional<std::string> bad = ReadAddressOption(recipe, AddressField::Store, caption, text, false))
        return *bad;
    try {
        ResolveSymbols(recipe, opened);
    } catch (const std::exception& e) {
        // A name the file lacks, a file that is no ELF, or symbols that
        // cannot be read: said as the message.
        return std::string(e.what());
    }
    return recipe.Store->Address;
}

std::vector<std::string> SymbolListing(const ElfSymbols& symbols) {
    // ARM's mapping symbols ($a, $t, $d and $x, alone or before a '.')
    // mark code and data, not places a user names.
    const auto mapping = [](const std::string& name) {
        return name.size() >= 2 && name[0] == '$' && std::string_view("atdx").find(name[1]) != std::string_view::npos &&
               (name.size() == 2 || name[2] == '.');
    };
    std::vector<const ElfSymbol*> sorted;
    for (const ElfSymbol& symbol : symbols.All())
        if (!mapping(symbol.Name)) sorted.push_back(&symbol);
    std::stable_sort(sorted.begin(), sorted.end(), [](const ElfSymbol* a, const ElfSymbol* b) {
        return std::tie(a->Address, a->Name) < std::tie(b->Address, b->Name);
    });
    std::vector<std::string> lines;
    for (const ElfSymbol* symbol : sorted) lines.push_back(FormatHex(symbol->Address, 8) + " " + symbol->Name);
    return lines;
}

} // namespace vellomar
