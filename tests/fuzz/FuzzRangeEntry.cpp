// Fuzzes ParseHexField and ResolveRange against a second, deliberately
// different reading of the same field rules written here: any disagreement,
// and any sanitizer report, is a crash.
//
// Input layout: byte 0 bit 0 picks the mode (0 ByLength, 1 To); byte 1 is
// the length of the start text, which follows; the rest is the second text.

#include "vellomar/RangeEntry.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

using vellomar::ChecksumRange;
using vellomar::InputError;
using vellomar::InvertedRange;
using vellomar::RangeMode;

// The rules, stated the other way round: strip the leading zeros, then the
// text must be nothing but hexadecimal digits (either case), at least one in
// all and at most 16 once the leading zeros are gone.
std::optional<std::uint64_t> ReferenceField(std::string_view text) {
    constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (kDigits.find(c) == std::string_view::npos) return std::nullopt;
    const std::size_t firstSignificant = text.find_first_not_of('0');
    if (firstSignificant == std::string_view::npos) return 0; // zeros only
    const std::string_view significant = text.substr(firstSignificant);
    if (significant.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(significant.data(), significant.data() + significant.size(), value, 16);
    if (error != std::errc{} || end != significant.data() + significant.size()) std::abort(); // checked above
    return value;
}

// The To mode's end is inclusive; an end more than one below the start is
// refused, one below is the empty range. Computed in signed 128 bits here;
// the whole 64-bit space, one byte more than a length holds, is cut to
// UINT64_MAX bytes.
std::variant<ChecksumRange, InputError, InvertedRange> ReferenceRange(std::string_view startText,
                                                                      std::string_view secondText, RangeMode mode) {
    const auto start = ReferenceField(startText);
    if (!start) return InputError{};
    const auto second = ReferenceField(secondText);
    if (!second) return InputError{};
    if (mode == RangeMode::ByLength) return ChecksumRange{*start, *second};
    const __int128 length = static_cast<__int128>(*second) - static_cast<__int128>(*start) + 1;
    if (length < 0) return InvertedRange{};
    if (length > static_cast<__int128>(UINT64_MAX)) return ChecksumRange{*start, UINT64_MAX};
    return ChecksumRange{*start, static_cast<std::uint64_t>(length)};
}

[[noreturn]] void Disagree(const char* what, std::string_view a, std::string_view b) {
    std::fprintf(stderr, "%s disagrees on start \"%.*s\" second \"%.*s\"\n", what, static_cast<int>(a.size()),
                 a.data(), static_cast<int>(b.size()), b.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const RangeMode mode = (data[0] & 1) ? RangeMode::To : RangeMode::ByLength;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string_view startText = rest.substr(0, data[1]);
    const std::string_view secondText = rest.substr(startText.size());

    // Each field on its own, so that a fault in one is caught even when the
    // other field is invalid and hides it from ResolveRange.
    for (std::string_view text : {startText, secondText}) {
        const auto got = vellomar::ParseHexField(text);
        const auto want = ReferenceField(text);
        if (want ? got != vellomar::FieldValue(*want) : !std::holds_alternative<InputError>(got))
            Disagree("ParseHexField", text, text);
    }

    const auto got = vellomar::ResolveRange(startText, secondText, mode);
    const auto want = ReferenceRange(startText, secondText, mode);
    if (got != want) Disagree(mode == RangeMode::To ? "ResolveRange (To)" : "ResolveRange (ByLength)", startText,
                              secondText);
    return 0;
}
