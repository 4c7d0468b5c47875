#include "vellomar/Identify.h"

#include "identify/Candidates.h"
#include "identify/RangeScan.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/FormatHex.h"
#include "vellomar/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vellomar {

using namespace identify;

std::uint64_t StoredValue(const IdentifyInput& input, const IdentifyRequest& asked, ByteOrder order) {
    const IdentifyRequest request = FieldIn(asked, input);
    const std::uint64_t at = request.Address - input.Lowest;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < request.Size; ++i) {
        const auto byte = static_cast<std::uint64_t>((*input.Bytes[0])[at + i]);
        value |= byte << (8 * (order == ByteOrder::Little ? i : request.Size - 1 - i));
    }
    return value;
}

IdentifyOutcome Identify(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request, unsigned threads,
                         std::stop_token stop) {
    if (inputs.empty()) throw std::invalid_argument("no file to identify the checksum of");
    CheckField(inputs, request);
    const std::vector<Candidate> candidates = Candidates(inputs[0], request);
    const std::vector<ByteOrder> orders =
        request.Size == 1 ? std::vector{ByteOrder::Little} : std::vector{ByteOrder::Little, ByteOrder::Big};

    IdentifyOutcome outcome;
    for (const Candidate& candidate : candidates) {
        const std::uint64_t shown = IsAdditive(candidate.Algo) ? 3 : 1;
        outcome.Tried += shown * orders.size();
        outcome.TriedByBits[ValueBits(candidate.Algo, request.Size)] += shown * orders.size();
    }

    // Beside each fixed range up to the field and after it, every start
    // before the field and every end after it: one walk per algorithm, feed
    // and fill.
    // Each input's own field, where it is counted from each one's end.
    const auto fieldOf = [&](const IdentifyInput& input) {
        const IdentifyRequest own = FieldIn(request, input);
        return ScanField{own.Address, own.Size};
    };
    const bool fromEnd = request.BeforeEnd.has_value();
    const bool lengthsDiffer = EndsDiffer(inputs);
    std::vector<ScanTask> scans;
    for (const Candidate& candidate : candidates)
        if (candidate.Kind == RangeKind::UpToField || candidate.Kind == RangeKind::AfterField) {
            const ScanTask task{candidate.Algo, candidate.Read, candidate.Order, candidate.Fill, candidate.Kind};
            if (!CanScan(task, inputs[0], fieldOf(inputs[0]))) continue;
            scans.push_back(task);
            const std::uint64_t shown = IsAdditive(candidate.Algo) ? 3 : 1;
            // Starts compared both ways (below) are twice as many ranges.
            const std::uint64_t ways = fromEnd && lengthsDiffer && task.Kind == RangeKind::UpToField ? 2 : 1;
            outcome.RangedTriedByBits[ValueBits(candidate.Algo, request.Size)] +=
                RangesScanned(task, inputs[0], fieldOf(inputs[0])) * shown * orders.size() * ways;
        }
    // Where the field is counted from each input's end, the ends after it
    // are compared as distances from that end (the field and what follows
    // it lie alike at every file's end); the starts before it stay
    // addresses (a header of one size in every file). Ascending either way.
    const auto fromEachEnd = [](const IdentifyInput& input, std::vector<std::vector<std::uint64_t>> hits) {
        for (auto& positions : hits) {
            for (std::uint64_t& position : positions) position = input.End() - position;
            std::reverse(positions.begin(), positions.end());
        }
        return hits;
    };
    const auto compared = [&](const ScanTask& task, const IdentifyInput& input,
                              std::vector<std::vector<std::uint64_t>> hits) {
        if (!fromEnd || task.Kind != RangeKind::AfterField) return hits;
        return fromEachEnd(input, std::move(hits));
    };
    const auto targetsOf = [&](const ScanTask& task, const IdentifyInput& input) {
        std::vector<ScanTarget> targets;
        const std::vector<SumForm> forms = IsAdditive(task.Algo)
                                               ? std::vector{SumForm::Sum, SumForm::TwosComplement, SumForm::OnesComplement}
                                               : std::vector{SumForm::Sum};
        for (const SumForm form : forms)
            for (const ByteOrder order : orders) targets.push_back({StoredValue(input, request, order), form, order});
        return targets;
    };
    // A scan's matches: the ranges that give the value in the first input,
    // kept where they give it in every other input too. Before a field
    // counted from the end of inputs of different lengths, a start is also
    // compared as its distance from each input's end (a trailer of one
    // size), beside as an address (a header of one size).
    const auto intersect = [](std::vector<std::vector<std::uint64_t>>& hits,
                              const std::vector<std::vector<std::uint64_t>>& others) {
        for (std::size_t t = 0; t < hits.size(); ++t) {
            std::vector<std::uint64_t> both;
            std::set_intersection(hits[t].begin(), hits[t].end(), others[t].begin(), others[t].end(),
                                  std::back_inserter(both));
            hits[t] = std::move(both);
        }
    };
    const auto empty = [](const std::vector<std::vector<std::uint64_t>>& hits) {
        return std::all_of(hits.begin(), hits.end(), [](const auto& h) { return h.empty(); });
    };
    std::vector<std::vector<IdentifyMatch>> scanned(scans.size());
    const auto scan = [&](std::size_t i) {
        const ScanTask& task = scans[i];
        const bool trailers = fromEnd && lengthsDiffer && task.Kind == RangeKind::UpToField;
        std::vector<std::vector<std::uint64_t>> hits =
            compared(task, inputs[0], ScanRanges(task, inputs[0], fieldOf(inputs[0]), targetsOf(task, inputs[0])));
        std::vector<std::vector<std::uint64_t>> backs; // the starts as distances from the end
        if (trailers) backs = fromEachEnd(inputs[0], hits);
        for (std::size_t f = 1; f < inputs.size() && !(empty(hits) && empty(backs)) && !stop.stop_requested(); ++f) {
            const std::vector<std::vector<std::uint64_t>> others =
                compared(task, inputs[f], ScanRanges(task, inputs[f], fieldOf(inputs[f]), targetsOf(task, inputs[f])));
            intersect(hits, others);
            if (trailers) intersect(backs, fromEachEnd(inputs[f], others));
        }
        // Back to the first input's addresses (distances put back in order).
        hits = compared(task, inputs[0], std::move(hits));
        const ScanField first = fieldOf(inputs[0]);
        const std::vector<ScanTarget> targets = targetsOf(task, inputs[0]);
        const auto add = [&](const std::vector<std::vector<std::uint64_t>>& found, bool startFromEnd) {
            for (std::size_t t = 0; t < found.size(); ++t) {
                if (found[t].empty()) continue;
                const Candidate candidate{task.Algo, task.Read, task.Order, task.Kind, task.Fill};
                IdentifyMatch match = MatchOf(candidate, targets[t].Form, targets[t].Order, inputs[0], request);
                if (task.Kind == RangeKind::UpToField) match.Range = {found[t].front(), first.Address - found[t].front()};
                else match.Range = {first.Address + first.Size, found[t].back() - first.Address - first.Size};
                match.Ranged = true;
                match.Ranges = found[t].size();
                match.StartFromEnd = startFromEnd;
                scanned[i].push_back(std::move(match));
            }
        };
        add(hits, false);
        if (trailers) add(fromEachEnd(inputs[0], std::move(backs)), true);
    };

    // Candidates go to the workers one at a time, the walks first (the
    // longest work); a match found in the first input is checked in the
    // others before it counts.
    std::vector<std::vector<IdentifyMatch>> found(candidates.size());
    const std::size_t total = scans.size() + candidates.size();
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t k; (k = next++) < total && !stop.stop_requested();) {
                if (k < scans.size()) {
                    scan(k);
                    continue;
                }
                const std::size_t i = k - scans.size();
                const Candidate& candidate = candidates[i];
                for (const Shown& shown : Values(candidate, inputs[0], request))
                    for (const ByteOrder order : orders) {
                        if (shown.Value != StoredValue(inputs[0], request, order)) continue;
                        bool everywhere = true;
                        for (std::size_t f = 1; f < inputs.size() && everywhere; ++f) {
                            const std::vector<Shown> others = Values(candidate, inputs[f], request);
                            const auto same = std::find_if(others.begin(), others.end(),
                                                           [&](const Shown& s) { return s.Form == shown.Form; });
                            everywhere = same->Value == StoredValue(inputs[f], request, order);
                        }
                        if (everywhere) found[i].push_back(MatchOf(candidate, shown.Form, order, inputs[0], request));
                    }
            }
        } catch (...) {
            std::lock_guard lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = total;
        }
    };
    const unsigned workers = std::max(1u, std::min<unsigned>(threads ? threads : UsableCores(), 64));
    {
        std::vector<std::jthread> pool;
        for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
    if (stop.stop_requested()) throw PassCancelled();
    for (auto& matches : found)
        for (auto& match : matches) outcome.Matches.push_back(std::move(match));
    for (auto& matches : scanned)
        for (auto& match : matches) outcome.Matches.push_back(std::move(match));
    KeepDataEnds(outcome.Matches, inputs);
    return outcome;
}

} // namespace vellomar
