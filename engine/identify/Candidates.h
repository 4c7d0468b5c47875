#pragma once

// What the search runs: one pass per candidate over each input, from memory.

#include "vellomar/Identify.h"
#include "vellomar/PassSettings.h"

#include <vector>

namespace vellomar::identify {

// One pass to run over every input: what it reads and how.
struct Candidate {
    Algorithm Algo;
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little;
    RangeKind Kind = RangeKind::Whole;
    int Fill = 0; // 0: gaps and excluded bytes read as 00; 1: as FF
};

inline constexpr std::byte kFills[2] = {std::byte{0x00}, std::byte{0xFF}};

// Every function here that takes an input reads the field (and the range
// asked for) where FieldIn puts it in that input.
//
// Throws IdentifyFieldError (CheckIdentifyField) or std::invalid_argument
// naming the file, as an error in what was asked, unless the
// field has a stored value's size (1 to 8 bytes), ends at or below the
// last address there is, and lies wholly in every input's data (for an
// image, bytes that read the same with both fills, not a gap). Everything
// that reads the field (StoredValue, the ranges around it) counts on it.
void CheckField(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request);

// The ranges worth trying for this field in this input, in order.
std::vector<RangeKind> RangeKinds(const IdentifyInput& input, const IdentifyRequest& request);

// The range a kind covers in one input, and whether the field reads as
// fill in it.
ChecksumRange RangeOf(RangeKind kind, const IdentifyInput& input, const IdentifyRequest& request);
bool ExcludesField(RangeKind kind);

// How many fills to try for a kind: two where bytes read as fill (an
// image's gaps, the field), else one.
int FillsFor(RangeKind kind, const IdentifyInput& input);

PassSettings SettingsOf(const Candidate& candidate, const IdentifyRequest& request);

// Every candidate, the additive sum first.
std::vector<Candidate> Candidates(const IdentifyInput& first, const IdentifyRequest& request);

// The values a candidate's pass gives over one input, for each way its
// value can be shown: the sum in each form at the field's width; another
// algorithm's value as it is.
struct Shown {
    SumForm Form;
    std::uint64_t Value;
};
std::vector<Shown> Values(const Candidate& candidate, const IdentifyInput& input, const IdentifyRequest& request);

// The algorithm's width in bits (the field's for the sum).
unsigned ValueBits(const Algorithm& algorithm, unsigned size);

// The match a candidate gives, shown in `form` and stored in `order`.
IdentifyMatch MatchOf(const Candidate& candidate, SumForm form, ByteOrder order, const IdentifyInput& first,
                      const IdentifyRequest& request);

// The bytes a byte-wise pass over `kind` feeds for one input: the range,
// with the field read as fill where the kind excludes it.
std::vector<std::byte> RangeMessage(const IdentifyInput& input, const IdentifyRequest& request, RangeKind kind, int fill);

// Whether the inputs' data ends lie at different addresses.
bool EndsDiffer(const std::vector<IdentifyInput>& inputs);

// MatchOf gives every match of a field counted from the end its first
// input's DataEnd; where all inputs end at one address the absolute range
// holds for every one of them, so this takes DataEnd away again.
void KeepDataEnds(std::vector<IdentifyMatch>& matches, const std::vector<IdentifyInput>& inputs);

} // namespace vellomar::identify
