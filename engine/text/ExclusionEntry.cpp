/*
 * Turns the text of an excluded range, either START-END or START+LENGTH, and of a fill byte into
 * values. ParseHexField reads each number, and a failure comes back as a result.
 */
#include "vellomar/ExclusionEntry.h"

namespace vellomar {

ExcludedRangeOutcome ParseExcludedRange(std::string_view text) {
    // Only the first separator splits, so a second one ends up in the second field, where it is no
    // hex digit.
    const std::size_t split = text.find_first_of("-+");
    if (split == std::string_view::npos) return InputError{};
    const FieldValue start = ParseHexField(text.substr(0, split));
    const FieldValue second = ParseHexField(text.substr(split + 1));
    if (std::holds_alternative<InputError>(start) || std::holds_alternative<InputError>(second)) return InputError{};

    const std::uint64_t first = std::get<std::uint64_t>(start);
    const std::uint64_t value = std::get<std::uint64_t>(second);
    if (text[split] == '+') return ChecksumRange{first, value};
    // Unlike in RangeFromFields, an end one below the start is inverted here, not empty.
    if (value < first) return InvertedRange{};
    // 0-FFFFFFFFFFFFFFFF is one byte more than a length holds.
    return ChecksumRange{first, first == 0 && value == UINT64_MAX ? UINT64_MAX : value - first + 1};
}

std::optional<std::byte> ParseFillByte(std::string_view text) {
    const FieldValue value = ParseHexField(text);
    if (const auto* byte = std::get_if<std::uint64_t>(&value); byte && *byte <= 0xFF)
        return static_cast<std::byte>(*byte);
    return std::nullopt;
}

} // namespace vellomar
