#include "vellomar/Identify.h"

#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/CrcModel.h"
#include "vellomar/FormatHex.h"
#include "vellomar/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vellomar {

namespace {

// One pass to run over every input: what it reads and how.
struct Candidate {
    Algorithm Algo;
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little;
    RangeKind Kind = RangeKind::Whole;
    int Fill = 0; // 0: gaps and excluded bytes read as 00; 1: as FF
};

constexpr std::byte kFills[2] = {std::byte{0x00}, std::byte{0xFF}};

bool Overlaps(const ChecksumRange& range, std::uint64_t address, unsigned size) {
    const std::uint64_t end = range.Length > UINT64_MAX - range.Start ? UINT64_MAX : range.Start + range.Length;
    return address < end && address + size > range.Start;
}

// The range a kind of candidate covers in one input.
ChecksumRange RangeOf(RangeKind kind, const IdentifyInput& input, const IdentifyRequest& request) {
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

PassSettings SettingsOf(const Candidate& candidate, const IdentifyRequest& request) {
    PassSettings settings;
    settings.Read = candidate.Read;
    settings.Order = candidate.Order;
    settings.Fill = kFills[candidate.Fill];
    settings.Algo = candidate.Algo;
    if (ExcludesField(candidate.Kind)) settings.Excluded.push_back({request.Address, request.Size});
    return settings;
}

std::vector<Candidate> Candidates(const IdentifyInput& first, const IdentifyRequest& request) {
    std::vector<RangeKind> kinds;
    if (request.Address > first.Lowest) kinds.push_back(RangeKind::UpToField);
    kinds.push_back(RangeKind::Whole);
    if (request.Address + request.Size < first.End()) kinds.push_back(RangeKind::AfterField);
    if (request.Range) {
        kinds.push_back(RangeKind::Given);
        if (Overlaps(*request.Range, request.Address, request.Size)) kinds.push_back(RangeKind::GivenWithoutField);
    }
    // The additive sum first, then every algorithm whose value fits the
    // field, narrower ones included (a 16-bit CRC stored in 4 bytes).
    std::vector<Algorithm> algorithms = {Algorithm{}};
    for (const CrcModel& model : CrcCatalogue())
        if ((model.Width + 7) / 8 <= request.Size) algorithms.push_back({AlgorithmKind::Crc, model});
    if (request.Size >= 2) algorithms.push_back(*FindAlgorithm("fletcher-16"));
    if (request.Size >= 4) {
        algorithms.push_back(*FindAlgorithm("fletcher-32"));
        algorithms.push_back(*FindAlgorithm("adler-32"));
    }
    std::vector<Candidate> candidates;
    for (const RangeKind kind : kinds) {
        // Fills matter where bytes read as fill: an image's gaps, the field.
        const int fills = first.Image || ExcludesField(kind) ? 2 : 1;
        for (int fill = 0; fill < fills; ++fill)
            for (const Algorithm& algorithm : algorithms) {
                const bool sum = algorithm.Kind == AlgorithmKind::Sum;
                for (const UnitWidth read : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight}) {
                    if (read == UnitWidth::Eight && !sum) continue;
                    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
                        if (read == UnitWidth::One && order == ByteOrder::Big) continue;
                        candidates.push_back({algorithm, read, order, kind, fill});
                    }
                }
            }
    }
    return candidates;
}

// The values a candidate's pass gives for each way its value can be
// shown: the sum in each form at the field's width; another algorithm's
// value as it is.
struct Shown {
    SumForm Form;
    std::uint64_t Value;
};

std::vector<Shown> Values(const Candidate& candidate, const IdentifyInput& input, const IdentifyRequest& request) {
    BufferSource source(input.Bytes[candidate.Fill], input.Lowest, kFills[candidate.Fill], input.Name);
    const ChecksumReport report =
        RunChecksumPass(source, RangeOf(candidate.Kind, input, request), SettingsOf(candidate, request));
    if (candidate.Algo.Kind != AlgorithmKind::Sum) return {{SumForm::Sum, *report.Value}};
    const UnitWidth add = *UnitWidthFromBytes(request.Size);
    return {{SumForm::Sum, SumValue(report, add, SumForm::Sum)},
            {SumForm::TwosComplement, SumValue(report, add, SumForm::TwosComplement)},
            {SumForm::OnesComplement, SumValue(report, add, SumForm::OnesComplement)}};
}

unsigned ValueBits(const Algorithm& algorithm, unsigned size) {
    switch (algorithm.Kind) {
    case AlgorithmKind::Sum: return 8 * size;
    case AlgorithmKind::Crc: return algorithm.Crc.Width;
    case AlgorithmKind::Fletcher16: return 16;
    default: return 32;
    }
}

} // namespace

std::uint64_t StoredValue(const IdentifyInput& input, const IdentifyRequest& request, ByteOrder order) {
    const std::uint64_t at = request.Address - input.Lowest;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < request.Size; ++i) {
        const auto byte = static_cast<std::uint64_t>((*input.Bytes[0])[at + i]);
        value |= byte << (8 * (order == ByteOrder::Little ? i : request.Size - 1 - i));
    }
    return value;
}

IdentifyOutcome Identify(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request, unsigned threads) {
    if (inputs.empty()) throw std::invalid_argument("no file to identify the checksum of");
    for (const IdentifyInput& input : inputs) {
        const bool inside = request.Address >= input.Lowest && request.Address + request.Size <= input.End();
        // An image's field must be data: a gap reads differently with the two fills.
        const bool data = inside && std::equal(input.Bytes[0]->begin() + (request.Address - input.Lowest),
                                               input.Bytes[0]->begin() + (request.Address - input.Lowest) + request.Size,
                                               input.Bytes[1]->begin() + (request.Address - input.Lowest));
        if (!data)
            throw std::invalid_argument(input.Name + ": no data at " + FormatHex(request.Address, 8) + "+" +
                                        std::to_string(request.Size) + " to read a stored value from");
    }
    const std::vector<Candidate> candidates = Candidates(inputs[0], request);
    const std::vector<ByteOrder> orders =
        request.Size == 1 ? std::vector{ByteOrder::Little} : std::vector{ByteOrder::Little, ByteOrder::Big};

    IdentifyOutcome outcome;
    for (const Candidate& candidate : candidates) {
        const std::uint64_t shown = candidate.Algo.Kind == AlgorithmKind::Sum ? 3 : 1;
        outcome.Tried += shown * orders.size();
        outcome.TriedByBits[ValueBits(candidate.Algo, request.Size)] += shown * orders.size();
    }

    // Candidates go to the workers one at a time; a match found in the
    // first input is checked in the others before it counts.
    std::vector<std::vector<IdentifyMatch>> found(candidates.size());
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t i; (i = next++) < candidates.size();) {
                const Candidate& candidate = candidates[i];
                const std::vector<Shown> values = Values(candidate, inputs[0], request);
                for (const Shown& shown : values)
                    for (const ByteOrder order : orders) {
                        if (shown.Value != StoredValue(inputs[0], request, order)) continue;
                        bool everywhere = true;
                        for (std::size_t f = 1; f < inputs.size() && everywhere; ++f) {
                            const std::vector<Shown> others = Values(candidate, inputs[f], request);
                            const auto same = std::find_if(others.begin(), others.end(),
                                                           [&](const Shown& s) { return s.Form == shown.Form; });
                            everywhere = same->Value == StoredValue(inputs[f], request, order);
                        }
                        if (!everywhere) continue;
                        IdentifyMatch match;
                        match.Algo = candidate.Algo;
                        match.Read = candidate.Read;
                        match.Order = candidate.Order;
                        match.Add = *UnitWidthFromBytes(request.Size);
                        match.Form = shown.Form;
                        match.Kind = candidate.Kind;
                        match.Range = RangeOf(candidate.Kind, inputs[0], request);
                        if (ExcludesField(candidate.Kind))
                            match.Excluded = ChecksumRange{request.Address, request.Size};
                        match.Fill = kFills[candidate.Fill];
                        match.ValueOrder = order;
                        match.ValueBits = ValueBits(candidate.Algo, request.Size);
                        found[i].push_back(std::move(match));
                    }
            }
        } catch (...) {
            std::lock_guard lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = candidates.size();
        }
    };
    const unsigned workers = std::max(1u, std::min<unsigned>(threads ? threads : UsableCores(), 64));
    {
        std::vector<std::jthread> pool;
        for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
    for (auto& matches : found)
        for (auto& match : matches) outcome.Matches.push_back(std::move(match));
    return outcome;
}

} // namespace vellomar
