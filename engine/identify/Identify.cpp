#include "vellomar/Identify.h"

#include "identify/Candidates.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/FormatHex.h"
#include "vellomar/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vellomar {

using namespace identify;

std::uint64_t StoredValue(const IdentifyInput& input, const IdentifyRequest& request, ByteOrder order) {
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

    // Candidates go to the workers one at a time; a match found in the
    // first input is checked in the others before it counts.
    std::vector<std::vector<IdentifyMatch>> found(candidates.size());
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t i; (i = next++) < candidates.size() && !stop.stop_requested();) {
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
    if (stop.stop_requested()) throw PassCancelled();
    for (auto& matches : found)
        for (auto& match : matches) outcome.Matches.push_back(std::move(match));
    return outcome;
}

} // namespace vellomar
