#include "vellomar/RangeEntry.h"

#include "vellomar/HexDigits.h"

namespace vellomar {

FieldValue ParseHexField(std::string_view text) {
    if (text.empty()) return InputError{};
    std::uint32_t value = 0;
    for (char c : text) {
        const unsigned digit = HexDigitValue(c);
        if (digit > 0xF) return InputError{};
        // One more digit would push a value above 28 bits past 32 bits.
        if (value > 0x0FFFFFFFu) return InputError{};
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

RangeOutcome ResolveRange(std::string_view startText, std::string_view secondText, RangeMode mode) {
    const FieldValue start = ParseHexField(startText);
    if (std::holds_alternative<InputError>(start)) return InputError{};
    const FieldValue second = ParseHexField(secondText);
    if (std::holds_alternative<InputError>(second)) return InputError{};

    const auto range = RangeFromFields(std::get<std::uint32_t>(start), std::get<std::uint32_t>(second), mode);
    if (std::holds_alternative<InvertedRange>(range)) return InvertedRange{};
    return std::get<ChecksumRange>(range);
}

std::variant<ChecksumRange, InvertedRange> RangeFromFields(std::uint64_t start, std::uint64_t second, RangeMode mode) {
    if (mode == RangeMode::ByLength) return ChecksumRange{start, second};
    // Inclusive end: computed in 64 bits, so 0..FFFFFFFF is 2^32 bytes, not 0.
    if (second + 1 < start) return InvertedRange{};
    return ChecksumRange{start, second + 1 - start};
}

} // namespace vellomar
