#pragma once

#include "vellomar/ChecksumRange.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace vellomar {

// How the second range field is read: as a byte count, or as the offset of the
// range's last byte (inclusive).
enum class RangeMode { ByLength, To };

// A field is not a hexadecimal number of at most 16 significant digits.
// Deliberately carries no detail: the user is told only "Input error!".
struct InputError {
    friend bool operator==(InputError, InputError) = default;
};

// In To mode the end offset lies more than one byte before the start offset.
// (An end exactly one below the start is a valid, empty range.)
struct InvertedRange {
    friend bool operator==(InvertedRange, InvertedRange) = default;
};

inline constexpr const char* kInputErrorText = "Input error!";
inline constexpr const char* kInvertedRangeText = "The end offset lies before the start offset.";
// The field rules in a sentence (UTF-8), shown after the name of the field
// or option that broke them.
inline constexpr const char* kHexFieldRuleText = "hexadecimal digits only (0–9, A–F), at most 16 digits.";

using FieldValue = std::variant<std::uint64_t, InputError>;
using RangeOutcome = std::variant<ChecksumRange, InputError, InvertedRange>;

// Accepts one to any number of hexadecimal digits (either case, mixed allowed)
// with at most 16 significant ones, and nothing else: no blanks, sign,
// prefix or suffix. The value is unsigned, 0 to FFFFFFFFFFFFFFFF.
FieldValue ParseHexField(std::string_view text);

// The range of a start offset and a second value (length or inclusive end
// offset, after mode), with the inverted-range rule of To mode.
std::variant<ChecksumRange, InvertedRange> RangeFromFields(std::uint64_t start, std::uint64_t second, RangeMode mode);

// Turns the start text and the second text (length or inclusive end offset,
// after mode) into a range. The start field is checked first; a bad start
// ends the check without looking at the second field.
RangeOutcome ResolveRange(std::string_view startText, std::string_view secondText, RangeMode mode);

} // namespace vellomar
