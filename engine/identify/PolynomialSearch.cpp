// CRCs outside the catalogue. A CRC is affine in its message: over messages
// of one length, crc(a) ^ crc(b) = crc0(a ^ b), where crc0 has init and
// xorout 0. So the XOR of two inputs' messages, run through every
// polynomial once (by the folding kernels, not byte by byte), must give the
// XOR of their stored values; the few polynomials that do are then given
// the init and xorout that the first input's value needs, and kept only
// when a pass with the whole model reproduces every input's value.

#include "identify/Candidates.h"
#include "algorithms/ChecksumEngine.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace vellomar {

using namespace identify;

namespace {

std::uint64_t Reflect(std::uint64_t value, unsigned width) {
    std::uint64_t result = 0;
    for (unsigned i = 0; i < width; ++i, value >>= 1) result = result << 1 | (value & 1);
    return result;
}

CrcModel Model(unsigned width, std::uint64_t poly, bool refIn, bool refOut, std::uint64_t init, std::uint64_t xorOut) {
    CrcModel model;
    model.Width = width;
    model.Poly = poly;
    model.RefIn = refIn;
    model.RefOut = refOut;
    model.Init = init;
    model.XorOut = xorOut;
    return model;
}

// A polynomial and reflection that explain every difference, in one byte
// order of the stored value.
struct Explained {
    std::uint64_t Poly;
    bool RefIn, RefOut;
    ByteOrder Order;
};

// The init and xorout that give `target` for `message` with this
// polynomial: xorout alone when init 0 or all ones leaves it 0 or all ones,
// else the init that needs no xorout, else init 0 with the xorout needed.
std::pair<std::uint64_t, std::uint64_t> Solve(unsigned width, const Explained& e, std::span<const std::byte> message,
                                              std::uint64_t target) {
    const std::uint64_t ones = (std::uint64_t{1} << width) - 1;
    const auto compute = [&](std::uint64_t init) {
        return ChecksumEngine(AlgorithmFromModel(Model(width, e.Poly, e.RefIn, e.RefOut, init, 0))).Compute(message);
    };
    const std::uint64_t fromZero = compute(0);
    const std::uint64_t fromOnes = compute(ones);
    for (const std::uint64_t xorOut : {target ^ fromZero, target ^ fromOnes})
        if (xorOut == 0 || xorOut == ones) return {xorOut == (target ^ fromZero) ? 0 : ones, xorOut};
    // The output is fromZero ^ H(init), H linear: H of each bit, then every
    // init by Gray code until one needs no xorout.
    std::vector<std::uint64_t> basis(width);
    for (unsigned bit = 0; bit < width; ++bit) basis[bit] = compute(std::uint64_t{1} << bit) ^ fromZero;
    std::uint64_t effect = 0;
    for (std::uint64_t step = 1; step <= ones; ++step) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(step));
        effect ^= basis[bit];
        const std::uint64_t init = step ^ (step >> 1);
        if ((fromZero ^ effect) == target) return {init, 0};
    }
    return {0, target ^ fromZero};
}

} // namespace

std::vector<IdentifyMatch> SearchCrcModels(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request,
                                           std::map<unsigned, std::uint64_t>& tried, unsigned threads,
                                           std::stop_token stop) {
    CheckField(inputs, request);
    std::vector<IdentifyMatch> matches;
    if (inputs.size() < 2) return matches;
    const std::vector<ByteOrder> orders =
        request.Size == 1 ? std::vector{ByteOrder::Little} : std::vector{ByteOrder::Little, ByteOrder::Big};
    const unsigned workers = std::max(1u, std::min<unsigned>(threads ? threads : UsableCores(), 64));

    for (const unsigned width : {8u, 16u}) {
        if ((width + 7) / 8 > request.Size) continue;
        const std::uint64_t top = std::uint64_t{1} << width;
        for (const RangeKind kind : RangeKinds(inputs[0], request)) {
            // The messages must all have one length for init to cancel.
            const std::uint64_t length = RangeOf(kind, inputs[0], request).Length;
            if (length == 0 || length > (std::uint64_t{1} << 30)) continue;
            bool sameLength = true;
            for (const IdentifyInput& input : inputs)
                sameLength = sameLength && RangeOf(kind, input, request).Length == length &&
                             RangeOf(kind, input, request).Start >= input.Lowest &&
                             RangeOf(kind, input, request).Start <= input.End() &&
                             length <= input.End() - RangeOf(kind, input, request).Start;
            if (!sameLength) continue;
            // The fill reads the same in every input (gaps and the field
            // lie at the same addresses), so it cancels in the differences:
            // one search serves both fills.
            std::vector<std::vector<std::byte>> messages;
            for (const IdentifyInput& input : inputs) messages.push_back(RangeMessage(input, request, kind, 0));
            // The XOR of each later message with the first, and the XOR of
            // their stored values in each byte order; a value wider than the
            // CRC rules that order out.
            std::vector<std::vector<std::byte>> differences;
            for (std::size_t f = 1; f < messages.size(); ++f) {
                differences.push_back(messages[f]);
                for (std::size_t i = 0; i < length; ++i) differences.back()[i] ^= messages[0][i];
            }
            std::vector<std::pair<ByteOrder, std::vector<std::uint64_t>>> targets;
            for (const ByteOrder order : orders) {
                std::vector<std::uint64_t> xors;
                bool fits = true;
                for (std::size_t f = 0; f < inputs.size(); ++f) {
                    const std::uint64_t stored = StoredValue(inputs[f], request, order);
                    fits = fits && stored < top;
                    if (f > 0) xors.push_back(stored ^ StoredValue(inputs[0], request, order));
                }
                if (fits) targets.push_back({order, std::move(xors)});
            }
            if (targets.empty()) continue;
            tried[width] += 2 * top * targets.size();

            std::vector<Explained> explained;
            std::mutex lock;
            std::atomic<std::uint64_t> next{0};
            const auto work = [&] {
                // Every odd polynomial (an even one is no CRC), in both
                // input reflections; the output's reflection only reverses
                // the value.
                for (std::uint64_t i; (i = next++) < top && !stop.stop_requested();) {
                    const std::uint64_t poly = i >> 1 << 1 | 1;
                    const bool refIn = (i & 1) != 0;
                    const ChecksumEngine engine(AlgorithmFromModel(Model(width, poly, refIn, refIn, 0, 0)));
                    std::vector<std::uint64_t> values;
                    for (const auto& difference : differences) values.push_back(engine.Compute(difference));
                    for (const bool reflectOut : {false, true})
                        for (const auto& [order, xors] : targets) {
                            bool all = true;
                            for (std::size_t k = 0; k < xors.size() && all; ++k)
                                all = (reflectOut ? Reflect(values[k], width) : values[k]) == xors[k];
                            if (!all) continue;
                            std::lock_guard guard(lock);
                            explained.push_back({poly, refIn, refIn != reflectOut, order});
                        }
                }
            };
            {
                std::vector<std::jthread> pool;
                for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
                work();
            }
            if (stop.stop_requested()) throw PassCancelled();
            std::sort(explained.begin(), explained.end(), [](const Explained& a, const Explained& b) {
                return std::tie(a.Poly, a.RefIn, a.RefOut, a.Order) < std::tie(b.Poly, b.RefIn, b.RefOut, b.Order);
            });
            for (int fill = 0; fill < FillsFor(kind, inputs[0]); ++fill) {
                const std::vector<std::byte> first = RangeMessage(inputs[0], request, kind, fill);
                for (const Explained& e : explained) {
                    const std::uint64_t target = StoredValue(inputs[0], request, e.Order);
                    const auto [init, xorOut] = Solve(width, e, first, target);
                    Candidate candidate;
                    candidate.Algo = AlgorithmFromModel(Model(width, e.Poly, e.RefIn, e.RefOut, init, xorOut));
                    candidate.Kind = kind;
                    candidate.Fill = fill;
                    // Kept only when the pass itself gives every input's value.
                    bool everywhere = true;
                    for (std::size_t f = 0; f < inputs.size() && everywhere; ++f)
                        everywhere =
                            Values(candidate, inputs[f], request)[0].Value == StoredValue(inputs[f], request, e.Order);
                    if (!everywhere) continue;
                    matches.push_back(MatchOf(candidate, SumForm::Sum, e.Order, inputs[0], request));
                    matches.back().Searched = true;
                }
            }
        }
    }
    KeepDataEnds(matches, inputs);
    return matches;
}

} // namespace vellomar
