#include "vellomar/RangeEntry.h"

#include "vellomar/HexDigits.h"

namespace vellomar {

FieldValue ParseHexField(std::string_view text) {
    if (text.empty()) return InputError{};
    std::uint64_t value = 0;
    for (char c : text) {
        const unsigned digit = HexDigitValue(c);
        if (digit > 0xF) return InputError{};
        // One more digit would push a value above 60 bits past 64 bits.
        if (value > 0x0FFFFFFFFFFFFFFFu) return InputError{};
        value = value * 16 + digit;
    }
    return value;
}

RangeOutcome ResolveRange(std::string_view startText, std::string_view secondText, RangeMode mode) {
    const FieldValue start = ParseHexField(startText);
    if (std::holds_alternative<InputError>(start)) return InputError{};
    const FieldValue second = ParseHexField(secondText);
    if (std::holds_alternative<InputError>(second)) return InputError{};

    const auto range = RangeFromFields(std::get<std::uint64_t>(start), std::get<std::uint64_t>(second), mode);
    if (std::holds_alternative<InvertedRange>(range)) return InvertedRange{};
    return std::get<ChecksumRange>(range);
}

std::variant<ChecksumRange, InvertedRange> RangeFromFields(std::uint64_t start, std::uint64_t second, RangeMode mode) {
    if (mode == RangeMode::ByLength) return ChecksumRange{start, second};
    // Inclusive end: an end one below the start is the empty range. The
    // whole 64-bit space (0 to FFFFFFFFFFFFFFFF) is one byte more than a
    // length can hold; it is cut to UINT64_MAX bytes, which no file reaches.
    if (second < start && start - second > 1) return InvertedRange{};
    if (second == UINT64_MAX && start == 0) return ChecksumRange{0, UINT64_MAX};
    return ChecksumRange{start, second - start + 1};
}

} // namespace vellomar
