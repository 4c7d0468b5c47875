/*
 * Turns a one-line key=value description of a CRC into a CrcModel, and writes a model back as such
 * a line. Parsing takes one field at a time, files its value under the key's index, and checks
 * sizes only after the last field, because the width may come anywhere in the line. The finished
 * model is then run by a CrcRunner, so a stated check or residue must equal the computed one. The
 * first problem found ends the parse and comes back as a CrcModelError with a readable message.
 */
#include "vellomar/CrcModel.h"

#include "algorithms/CrcRunner.h"
#include "vellomar/HexDigits.h"

#include <array>
#include <charconv>

namespace vellomar {

namespace {

// The order matters: ParseCrcModel uses a key's position as its index into seen and numbers, and
// reads values back by fixed positions, such as 1 for poly and 5 for xorout.
constexpr std::array<std::string_view, 9> kKeys = {"width",  "poly",  "init",    "refin", "refout",
                                                   "xorout", "check", "residue", "name"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// Lower-case hex with 0x and the digits a value of `width` bits takes.
std::string HexOfWidth(std::uint64_t value, unsigned width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Rounds up to whole hex digits: width 5 gives (5 + 3) / 4 = 2, so the value 7 is written
    // 0x07.
    const unsigned digits = (width + 3) / 4;
    std::string text = "0x";
    for (unsigned i = digits; i-- > 0;) text += kDigits[(value >> (4 * i)) & 0xF];
    return text;
}

// Lower-case hex with 0x and no leading zeros.
std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    // The body runs once even for zero, which comes out as 0x0.
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + digits;
}

std::uint64_t WidthMask(unsigned width) {
    // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask separately.
    // Width 5 gives 32 - 1 = 0x1f.
    return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

// One key=value field of a line; `rest` moves past it.
struct Field {
    // Both views point into the parsed line and are valid only as long as its text. A quoted value
    // keeps its quotes.
    std::string_view Key;
    std::string_view Value;
};

std::variant<Field, CrcModelError> NextField(std::string_view& rest) {
    const std::size_t equals = rest.find('=');
    std::size_t keyEnd = 0;
    while (keyEnd < rest.size() && !IsBlank(rest[keyEnd]) && rest[keyEnd] != '=') ++keyEnd;
    // The first = must directly follow the key: in foo bar=1 the key ends at 3 but the = is at 7,
    // so foo is refused.
    if (equals == std::string_view::npos || equals != keyEnd)
        return CrcModelError{Quoted(rest.substr(0, keyEnd)) + " is not a key=value field"};
    Field field{rest.substr(0, keyEnd), {}};
    rest.remove_prefix(equals + 1);
    std::size_t valueEnd = 0;
    if (!rest.empty() && rest.front() == '"') {
        // Starts at 1 to pass the opening quote. There is no escape, so the next quote closes the
        // value, and blanks before it belong to the value.
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return CrcModelError{"the quote after " + std::string(field.Key) + "= is not closed"};
        valueEnd = close + 1;
        if (valueEnd < rest.size() && !IsBlank(rest[valueEnd]))
            return CrcModelError{"the quoted " + std::string(field.Key) + " runs into what follows it"};
    } else {
        while (valueEnd < rest.size() && !IsBlank(rest[valueEnd])) ++valueEnd;
    }
    field.Value = rest.substr(0, valueEnd);
    rest.remove_prefix(valueEnd);
    return field;
}

std::optional<std::uint64_t> ParseHex(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text.substr(2)) {
        // Once the top four bits are in use, another digit would push them out. Leading zeros do
        // not count towards this, so a seventeenth digit is accepted when the first is 0.
        if (!IsHexDigit(c) || value >> 60 != 0) return std::nullopt;
        value = value << 4 | HexDigitValue(c);
    }
    return value;
}

} // namespace

std::variant<CrcModel, CrcModelError> ParseCrcModel(std::string_view line) {
    CrcModel model;
    std::array<bool, kKeys.size()> seen{};
    std::array<std::uint64_t, kKeys.size()> numbers{};
    // Stays empty until refout is read, so a missing refout can follow refin wherever refin stands
    // in the line.
    std::optional<bool> refOut;

    std::string_view rest = line;
    while (true) {
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        auto next = NextField(rest);
        if (auto* error = std::get_if<CrcModelError>(&next)) return *error;
        const auto [key, value] = std::get<Field>(next);

        std::size_t index = 0;
        while (index < kKeys.size() && kKeys[index] != key) ++index;
        if (index == kKeys.size()) return CrcModelError{"unknown key " + Quoted(key)};
        if (seen[index]) return CrcModelError{std::string(key) + " is given twice"};
        seen[index] = true;

        if (key == "width") {
            unsigned width = 0;
            // from_chars stops at the first character it cannot use, so the end is compared as
            // well: 16x would otherwise pass as 16.
            const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), width);
            if (value.empty() || problem != std::errc{} || end != value.data() + value.size())
                return CrcModelError{"the width " + Quoted(value) + " is not a decimal number"};
            if (width < 1 || width > 64)
                return CrcModelError{"the width must be 1 to 64, not " + std::to_string(width)};
            model.Width = width;
        } else if (key == "refin" || key == "refout") {
            if (value != "true" && value != "false")
                return CrcModelError{std::string(key) + " must be true or false, not " + Quoted(value)};
            (key == "refin" ? model.RefIn : refOut.emplace()) = value == "true";
        } else if (key == "name") {
            if (value.size() < 2 || value.front() != '"' || value.back() != '"')
                return CrcModelError{"the name must be in double quotes"};
            model.Name = std::string(value.substr(1, value.size() - 2));
            if (model.Name.empty()) return CrcModelError{"the name is empty"};
        } else {
            const std::optional<std::uint64_t> number = ParseHex(value);
            if (!number)
                return CrcModelError{"the " + std::string(key) + " " + Quoted(value) +
                                     " is not a hexadecimal number of 64 bits at most with 0x before it"};
            numbers[index] = *number;
        }
    }

    if (!seen[0]) return CrcModelError{"the width is missing"};
    if (!seen[1]) return CrcModelError{"the poly is missing"};
    // Every number must fit in the register.
    for (std::size_t index = 1; index < kKeys.size(); ++index) {
        // Width 8 with poly 0x107 leaves 0x100 outside the mask and is refused; the poly is given
        // without its x^width term, as 0x07.
        if (seen[index] && (numbers[index] & ~WidthMask(model.Width)) != 0)
            return CrcModelError{"the " + std::string(kKeys[index]) + " " + Hex(numbers[index]) +
                                 " is wider than " + std::to_string(model.Width) + " bits"};
    }
    model.Poly = numbers[1];
    model.Init = numbers[2];
    model.RefOut = refOut.value_or(model.RefIn);
    model.XorOut = numbers[5];

    // The runner copies the model and needs a valid width and numbers that fit, so it is built
    // only after the checks above and once the fields it computes with are set.
    const CrcRunner runner(model);
    if (seen[6]) {
        const std::uint64_t check = runner.CheckValue();
        if (numbers[6] != check)
            return CrcModelError{"the check value " + HexOfWidth(numbers[6], model.Width) +
                                 " is wrong: the model gives " + HexOfWidth(check, model.Width)};
        model.Check = check;
    }
    if (seen[7]) {
        const std::uint64_t residue = runner.ResidueValue();
        if (numbers[7] != residue)
            return CrcModelError{"the residue " + HexOfWidth(numbers[7], model.Width) +
                                 " is wrong: the model gives " + HexOfWidth(residue, model.Width)};
        model.Residue = residue;
    }
    return model;
}

std::string ModelLine(const CrcModel& model) {
    const unsigned width = model.Width;
    std::string line = "width=" + std::to_string(width) + " poly=" + HexOfWidth(model.Poly, width) +
                       " init=" + HexOfWidth(model.Init, width) + " refin=" + (model.RefIn ? "true" : "false") +
                       " refout=" + (model.RefOut ? "true" : "false") + " xorout=" + HexOfWidth(model.XorOut, width);
    // Check, residue and name are written only when the model has them, in the order of kKeys.
    if (model.Check) line += " check=" + HexOfWidth(*model.Check, width);
    if (model.Residue) line += " residue=" + HexOfWidth(*model.Residue, width);
    if (!model.Name.empty()) line += " name=" + Quoted(model.Name);
    return line;
}

} // namespace vellomar
