/*
 * Turns the outcome of one file into one line of JSON. The four lines for a file that was read
 * start from ReportObject, which puts the numbers of the pass on top of Settings; the error line
 * starts from Settings alone, as it has no report. Each then adds its own keys and ends in Line,
 * which writes the text. Verdicts for files that were read are passed in, not worked out here.
 */
#include "JsonReport.h"

#include "Options.h"

#include "vellomar/FormatHex.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace vellomar::cli {

namespace {

using nlohmann::json;

// Whether `text` is well-formed UTF-8: no stray continuation byte, no
// sequence cut short, overlong, past U+10FFFF or a surrogate.
bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence's length; 0 marks a byte that cannot lead
        // one, such as a continuation byte.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Checked before the loop below reads ahead, so text[i + k] stays inside the text.
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
        // AC starts as 2, becomes 0x82, then 0x20AC.
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = code << 6 | (next & 0x3F);
        }
        // The least code point that needs each length, indexed by length. C0 80 decodes to 0,
        // below 0x80, and so is refused as overlong.
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A name that is not UTF-8 reaches JSON with each invalid byte as U+FFFD:
// its bytes go beside it, in hex, so that the name can be had back.
void AddFileBytes(json& object, const std::string& file) {
    if (ValidUtf8(file)) return;
    std::string hex;
    // Through unsigned char, since where char is signed a byte from 0x80 up would convert as a
    // negative number.
    for (const char c : file) hex += FormatHex(static_cast<unsigned char>(c), 2);
    object["file_bytes"] = hex;
}

// The file, then the recipe's settings through the option table, with the
// format the file was read as.
json Settings(const std::string& file, const CommandLine& line, const std::string& input) {
    // A copy of the recipe part, so that the format can be replaced while the caller's command
    // line keeps its own.
    Recipe recipe = line;
    recipe.Input = input;
    json object = {{"file", file}};
    AddFileBytes(object, file);
    for (const JsonSetting& setting : JsonSettings(recipe))
        std::visit([&](const auto& value) { object[setting.Key] = value; }, setting.Value);
    return object;
}

// JSON null when no unit was read, so the key is still present for a reader.
json Unit(const std::optional<UnitRead>& unit, int valueDigits) {
    if (!unit) return nullptr;
    return {{"offset", FormatHex(unit->Offset, 8)}, {"value", FormatHex(unit->Value, valueDigits)}};
}

// An indent of -1 keeps the object on one line, and line breaks inside strings are escaped. With
// the replace handler invalid UTF-8 becomes U+FFFD; the default handler would throw.
std::string Line(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace) + '\n'; }

json ReportObject(const std::string& file, const CommandLine& line, const std::string& input,
                  const ChecksumReport& report) {
    json object = Settings(file, line, input);
    object["start"] = FormatHex(report.Start, 8);
    object["length"] = FormatHex(report.Length, 8);
    // As in the range line: the first value with all its unit's digits, the
    // last with at least two.
    object["first"] = Unit(report.First, UnitDigits(report.Read));
    object["last"] = Unit(report.Last, 2);
    object["sum"] = ValueLine(report, line);
    return object;
}

} // namespace

std::string JsonReportLine(const std::string& file, const CommandLine& line, const std::string& input,
                           const ChecksumReport& report) {
    return Line(ReportObject(file, line, input, report));
}

std::string JsonStoredLine(const std::string& file, const CommandLine& line, const std::string& input,
                           const ChecksumReport& report, std::uint64_t address, std::span<const std::byte> bytes) {
    json object = ReportObject(file, line, input, report);
    std::string hex;
    // Two digits a byte keep the boundaries: 12 05 gives "1205", not "125".
    for (const std::byte b : bytes) hex += FormatHex(static_cast<std::uint64_t>(b), 2);
    object["stored"] = {{"address", FormatHex(address, 8)}, {"bytes", hex}};
    return Line(object);
}

std::string JsonVerifiedLine(const std::string& file, const CommandLine& line, const std::string& input,
                             const ChecksumReport& report, std::uint64_t address, const StoredCheck& check, bool ok) {
    json object = ReportObject(file, line, input, report);
    // Two digits for each byte of the field, so 0x12 in a 4-byte field shows as "00000012". Both
    // branches are wrapped in json because ?: needs one common type.
    object["verify"] = {{"address", FormatHex(address, 8)},
                        {"stored", check.Stored ? json(FormatHex(*check.Stored, static_cast<int>(2 * check.Size)))
                                                : json(nullptr)},
                        {"ok", ok}};
    return Line(object);
}

std::string JsonCheckedLine(const std::string& file, const CommandLine& line, const std::string& input,
                            const ChecksumReport& report, const std::string& expected, bool ok) {
    json object = ReportObject(file, line, input, report);
    object["expected"] = expected;
    object["ok"] = ok;
    return Line(object);
}

std::string JsonErrorLine(const std::string& file, const CommandLine& line, const FileSum& failed,
                          const std::optional<std::string>& expected) {
    json object = Settings(file, line, failed.Input);
    object["error"] = failed.Error;
    object["kind"] = failed.ErrorKind;
    // Zero means that no errno was recorded, and is written as null.
    object["errno"] = failed.ErrorErrno != 0 ? json(failed.ErrorErrno) : json(nullptr);
    if (expected) {
        object["expected"] = *expected;
        // A listed file that could not be read counts as not matching; without an expected sum
        // neither key is written.
        object["ok"] = false;
    }
    return Line(object);
}

} // namespace vellomar::cli
