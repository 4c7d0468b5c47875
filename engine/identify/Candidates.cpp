/*
 * Turns a request about a stored checksum field into the list of passes worth trying, runs one
 * pass over in-memory data, and describes a hit. A request may count its field and range from the
 * data's end, so the functions given an input first resolve it to absolute addresses there.
 * CheckField has to succeed before the others run, because the range arithmetic subtracts
 * addresses without guarding against a field outside the data. Candidates then crosses ranges,
 * fills, algorithms and read units; Values gives one candidate's results over one input, and
 * MatchOf records a candidate against the first input.
 */
#include "identify/Candidates.h"

#include "algorithms/Families.h"
#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/CrcModel.h"
#include "vellomar/FormatHex.h"

#include <algorithm>
#include <stdexcept>

namespace vellomar::identify {

namespace {

// The range's end saturates at the top address instead of wrapping, so an overlong range still
// overlaps. The field's own end is summed unguarded and counts on CheckField having placed the
// field in the data.
bool Overlaps(const ChecksumRange& range, std::uint64_t address, unsigned size) {
    const std::uint64_t end = range.Length > UINT64_MAX - range.Start ? UINT64_MAX : range.Start + range.Length;
    return address < end && address + size > range.Start;
}

std::string FieldText(const IdentifyRequest& request) {
    if (request.BeforeEnd) return "END-" + FormatHex(*request.BeforeEnd, 1) + "+" + std::to_string(request.Size);
    return FormatHex(request.Address, 8) + "+" + std::to_string(request.Size);
}

} // namespace

} // namespace vellomar::identify

namespace vellomar {

// Checks what needs no input. Size comes first because the later checks calculate with it: at 4
// bytes, a field counted from the end needs a distance of at least 4, and an absolute one may
// start no higher than UINT64_MAX - 3.
void CheckIdentifyField(const IdentifyRequest& request) {
    if (request.Size < 1 || request.Size > 8)
        throw IdentifyFieldError("a stored value takes 1 to 8 bytes, not " + std::to_string(request.Size));
    if (request.BeforeEnd) {
        // Counted from the end, the field must end at the end or before it.
        if (*request.BeforeEnd < request.Size)
            throw IdentifyFieldError("the field " + identify::FieldText(request) + " runs past the data's end: " +
                                     std::to_string(request.Size) + " bytes need at least " +
                                     std::to_string(request.Size) + " before the end");
        // Address is not looked at here, since FieldIn overwrites it for a field counted from the
        // end.
        return;
    }
    // Its last byte must have an address: an end past 2^64 would wrap to a
    // small one and seem to lie in the data.
    if (request.Address > UINT64_MAX - (request.Size - 1))
        throw IdentifyFieldError("the field " + identify::FieldText(request) +
                                 " runs past the last address there is, " + FormatHex(UINT64_MAX, 16));
}

// With data at 0x1000 up to 0x1100, a field 4 before the end resolves to 0x10FC. Each distance is
// cleared once applied, so resolving an already resolved request against the same input changes
// nothing; Values and RangeMessage rely on that when they pass their result to RangeOf.
IdentifyRequest FieldIn(const IdentifyRequest& request, const IdentifyInput& input) {
    IdentifyRequest own = request;
    const std::uint64_t end = input.End();
    if (request.BeforeEnd) {
        // Before the data's first byte (or address 0) the field cannot be
        // data: the lowest address stands for it, which CheckField refuses
        // unless the data is long enough.
        own.Address = *request.BeforeEnd <= end - input.Lowest ? end - *request.BeforeEnd : input.Lowest;
        own.BeforeEnd.reset();
    }
    // The start must be settled before the length below, which is measured from it. Unlike the
    // field, it is clamped to address 0 and not to the data's lowest address, so a range may begin
    // below the data.
    if (request.RangeStartBeforeEnd && own.Range) {
        own.Range->Start = *request.RangeStartBeforeEnd <= end ? end - *request.RangeStartBeforeEnd : 0;
        own.RangeStartBeforeEnd.reset();
    }
    if (request.RangeBeforeEnd && own.Range) {
        const std::uint64_t rangeEnd = *request.RangeBeforeEnd <= end ? end - *request.RangeBeforeEnd : 0;
        // An end at or below the start gives an empty range; the bare subtraction would wrap to a
        // huge length.
        own.Range->Length = rangeEnd > own.Range->Start ? rangeEnd - own.Range->Start : 0;
        own.RangeBeforeEnd.reset();
    }
    return own;
}

} // namespace vellomar

namespace vellomar::identify {

void CheckField(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& asked) {
    CheckIdentifyField(asked);
    for (const IdentifyInput& input : inputs) {
        const IdentifyRequest request = FieldIn(asked, input);
        // FieldIn replaces an address before the data with the lowest one, which would pass the
        // test below. This flag remembers the replacement, so the field is refused and the message
        // shows it as it was asked for.
        const bool before = asked.BeforeEnd && *asked.BeforeEnd > input.End() - input.Lowest;
        // Compared without a sum that could wrap: the field's start in the
        // data, and its size within what is left from there.
        const bool inside = !before && request.Address >= input.Lowest && request.Address <= input.End() &&
                            request.Size <= input.End() - request.Address;
        // An image's field must be data: a gap reads differently with the two fills.
        const auto at = static_cast<std::ptrdiff_t>(inside ? request.Address - input.Lowest : 0);
        // A gap byte is 00 in one copy and FF in the other, so any difference means the field
        // touches a gap. Both copies are read for every input, image or not, so both must be set.
        const bool data = inside && std::equal(input.Bytes[0]->begin() + at, input.Bytes[0]->begin() + at + request.Size,
                                               input.Bytes[1]->begin() + at);
        if (!data)
            throw std::invalid_argument(input.Name + ": no data at " + FieldText(before ? asked : request) +
                                        " to read a stored value from");
    }
}

// A range that would be empty is left out: with data at 0x1000 up to 0x1100 and a 4-byte field at
// 0x10FC, nothing follows the field, so only UpToField and Whole come before any given range.
std::vector<RangeKind> RangeKinds(const IdentifyInput& input, const IdentifyRequest& asked) {
    const IdentifyRequest request = FieldIn(asked, input);
    std::vector<RangeKind> kinds;
    if (request.Address > input.Lowest) kinds.push_back(RangeKind::UpToField);
    kinds.push_back(RangeKind::Whole);
    if (request.Address + request.Size < input.End()) kinds.push_back(RangeKind::AfterField);
    if (request.Range) {
        kinds.push_back(RangeKind::Given);
        if (Overlaps(*request.Range, request.Address, request.Size)) kinds.push_back(RangeKind::GivenWithoutField);
    }
    return kinds;
}

// The two given kinds return the same range and differ only in ExcludesField. Both need a range in
// the request, which holds for kinds taken from RangeKinds.
ChecksumRange RangeOf(RangeKind kind, const IdentifyInput& input, const IdentifyRequest& asked) {
    const IdentifyRequest request = FieldIn(asked, input);
    switch (kind) {
    case RangeKind::UpToField: return {input.Lowest, request.Address - input.Lowest};
    case RangeKind::AfterField: return {request.Address + request.Size, input.End() - request.Address - request.Size};
    case RangeKind::Given:
    case RangeKind::GivenWithoutField: return *request.Range;
    case RangeKind::Whole: break;
    }
    return {input.Lowest, input.End() - input.Lowest};
}

bool ExcludesField(RangeKind kind) { return kind == RangeKind::Whole || kind == RangeKind::GivenWithoutField; }

int FillsFor(RangeKind kind, const IdentifyInput& input) { return input.Image || ExcludesField(kind) ? 2 : 1; }

// Takes no input and so cannot resolve a distance from the end: the request must already have been
// through FieldIn, as in Values.
PassSettings SettingsOf(const Candidate& candidate, const IdentifyRequest& request) {
    PassSettings settings;
    settings.Read = candidate.Read;
    settings.Order = candidate.Order;
    settings.Fill = kFills[candidate.Fill];
    settings.Algo = candidate.Algo;
    if (ExcludesField(candidate.Kind)) settings.Excluded.push_back({request.Address, request.Size});
    return settings;
}

// Ranges and fills are judged on the first input alone. For each range and fill the additive sum
// gets seven read settings (one for single bytes, two orders for each wider unit) and every other
// algorithm five.
std::vector<Candidate> Candidates(const IdentifyInput& first, const IdentifyRequest& request) {
    // Every algorithm of every family whose value fits the field, narrower
    // ones included (a 16-bit CRC stored in 4 bytes); the additive sum
    // first, as the registry lists it.
    std::vector<Algorithm> algorithms;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        for (Algorithm& member : MembersOf<F>())
            if (FitsIn<F>(member, request.Size)) algorithms.push_back(std::move(member));
    });
    std::vector<Candidate> candidates;
    for (const RangeKind kind : RangeKinds(first, request))
        for (int fill = 0; fill < FillsFor(kind, first); ++fill)
            for (const Algorithm& algorithm : algorithms) {
                const bool sum = IsAdditive(algorithm);
                for (const UnitWidth read : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight}) {
                    if (read == UnitWidth::Eight && !sum) continue;
                    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
                        // A single byte has no order, so big-endian would only repeat the
                        // little-endian pass.
                        if (read == UnitWidth::One && order == ByteOrder::Big) continue;
                        candidates.push_back({algorithm, read, order, kind, fill});
                    }
                }
            }
    return candidates;
}

std::vector<Shown> Values(const Candidate& candidate, const IdentifyInput& input, const IdentifyRequest& asked) {
    const IdentifyRequest request = FieldIn(asked, input);
    BufferSource source(input.Bytes[candidate.Fill], input.Lowest, kFills[candidate.Fill], input.Name);
    const ChecksumReport report =
        RunChecksumPass(source, RangeOf(candidate.Kind, input, request), SettingsOf(candidate, request));
    // Other algorithms have one value, and SumForm::Sum is only its label.
    if (!IsAdditive(candidate.Algo)) return {{SumForm::Sum, *report.Value}};
    // Dereferenced unchecked: an additive candidate needs a field size that has a unit width.
    const UnitWidth add = *UnitWidthFromBytes(request.Size);
    return {{SumForm::Sum, ShownValue(report, add, SumForm::Sum)},
            {SumForm::TwosComplement, ShownValue(report, add, SumForm::TwosComplement)},
            {SumForm::OnesComplement, ShownValue(report, add, SumForm::OnesComplement)}};
}

// In a 4-byte field a 16-bit CRC gives 16, while the sum gives 32.
unsigned ValueBits(const Algorithm& algorithm, unsigned size) {
    const unsigned bits = AlgorithmBits(algorithm);
    return bits == 0 ? 8 * size : bits; // 0: the sum, at the field's width
}

IdentifyMatch MatchOf(const Candidate& candidate, SumForm form, ByteOrder order, const IdentifyInput& first,
                      const IdentifyRequest& asked) {
    const IdentifyRequest request = FieldIn(asked, first);
    IdentifyMatch match;
    match.Algo = candidate.Algo;
    match.Read = candidate.Read;
    match.Order = candidate.Order;
    match.Add = UnitWidthFromBytes(request.Size).value_or(UnitWidth::One); // a sum's width is the field's
    match.Form = form;
    match.Kind = candidate.Kind;
    match.Range = RangeOf(candidate.Kind, first, request);
    if (ExcludesField(candidate.Kind)) match.Excluded = ChecksumRange{request.Address, request.Size};
    match.Fill = kFills[candidate.Fill];
    match.ValueOrder = order;
    match.ValueBits = ValueBits(candidate.Algo, request.Size);
    // Tested on the original request, because FieldIn has cleared the distance in the resolved
    // one.
    if (asked.BeforeEnd) match.DataEnd = first.End();
    return match;
}

std::vector<std::byte> RangeMessage(const IdentifyInput& input, const IdentifyRequest& asked, RangeKind kind, int fill) {
    const IdentifyRequest request = FieldIn(asked, input);
    const ChecksumRange range = RangeOf(kind, input, request);
    // Everything starts as fill, so addresses of the range outside the data keep it when the data
    // is copied in.
    std::vector<std::byte> bytes(static_cast<std::size_t>(range.Length), kFills[fill]);
    const std::vector<std::byte>& data = *input.Bytes[fill];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t address = range.Start + i;
        if (address >= input.Lowest && address < input.End()) bytes[i] = data[address - input.Lowest];
    }
    if (ExcludesField(kind))
        for (unsigned i = 0; i < request.Size; ++i) {
            const std::uint64_t address = request.Address + i;
            // The field may stick out of a given range: with 0x1000 up to 0x1100 and a 4-byte
            // field at 0x10FE, only offsets 0xFE and 0xFF are overwritten.
            if (address >= range.Start && address - range.Start < bytes.size())
                bytes[address - range.Start] = kFills[fill];
        }
    return bytes;
}

// The first input is touched only inside the predicate, so an empty list gives false.
bool EndsDiffer(const std::vector<IdentifyInput>& inputs) {
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const IdentifyInput& input) { return input.End() != inputs[0].End(); });
}

void KeepDataEnds(std::vector<IdentifyMatch>& matches, const std::vector<IdentifyInput>& inputs) {
    if (EndsDiffer(inputs)) return;
    for (IdentifyMatch& match : matches) match.DataEnd.reset();
}

} // namespace vellomar::identify
