#include "identify/RangeScan.h"

#include "algorithms/Families.h"
#include "identify/Gf2.h"
#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"

#include <algorithm>
#include <array>

namespace vellomar::identify {

namespace {

// Where the walk goes in one input: units of `width` bytes from `base`
// (aligned so that a whole number of them reaches the fixed end) to `limit`.
struct Geometry {
    std::uint64_t Lowest = 0; // the data's first address
    std::uint64_t Base = 0;   // the first unit's address
    std::uint64_t Limit = 0;  // just past the last unit
    std::uint64_t Skip = 0;   // the position the fixed candidates try
    unsigned Width = 1;
};

Geometry GeometryOf(const ScanTask& task, const IdentifyInput& input, const ScanField& field) {
    Geometry g;
    g.Lowest = input.Lowest;
    g.Width = UnitBytes(task.Read);
    if (task.Kind == RangeKind::UpToField) {
        g.Base = input.Lowest + (field.Address - input.Lowest) % g.Width;
        g.Limit = field.Address;
        g.Skip = input.Lowest;
    } else {
        g.Base = field.Address + field.Size;
        g.Limit = g.Base + (input.End() - g.Base) / g.Width * g.Width;
        g.Skip = input.End();
    }
    return g;
}

// The bytes of the unit at `at`, most significant first, as the pass feeds
// every family but the sum.
template <unsigned W, bool Swap>
std::array<std::byte, W> Fed(const std::byte* at) {
    std::array<std::byte, W> unit;
    for (unsigned k = 0; k < W; ++k) unit[k] = at[Swap ? W - 1 - k : k];
    return unit;
}

// Calls fn.template operator()<W, Swap>() for the task's feed.
template <typename Fn>
void WithFeed(const ScanTask& task, bool unitsAsStored, Fn&& fn) {
    const bool swap = !unitsAsStored && task.Order == ByteOrder::Little;
    switch (task.Read) {
    case UnitWidth::One: fn.template operator()<1, false>(); break;
    case UnitWidth::Two: swap ? fn.template operator()<2, true>() : fn.template operator()<2, false>(); break;
    case UnitWidth::Four: swap ? fn.template operator()<4, true>() : fn.template operator()<4, false>(); break;
    case UnitWidth::Eight: swap ? fn.template operator()<8, true>() : fn.template operator()<8, false>(); break;
    }
}

// --- the CRC --------------------------------------------------------------

// A byte-at-a-time register: a normal CRC's bits at the top of the word, a
// reflected one's at the bottom, reversed, as table-driven CRCs keep them.
class CrcRegister {
public:
    explicit CrcRegister(const CrcModel& model) : width_(model.Width), refIn_(model.RefIn) {
        const std::uint64_t reflected = Reflect(model.Poly, width_);
        const std::uint64_t shifted = model.Poly << (64 - width_);
        for (unsigned i = 0; i < 256; ++i) {
            std::uint64_t r = refIn_ ? i : std::uint64_t{i} << 56;
            for (int bit = 0; bit < 8; ++bit)
                r = refIn_ ? ((r & 1) ? (r >> 1) ^ reflected : r >> 1) : ((r >> 63) ? (r << 1) ^ shifted : r << 1);
            table_[i] = r;
        }
    }
    // A register in the model's own terms (the x^(W-1) coefficient first),
    // as this register holds it.
    std::uint64_t Inside(std::uint64_t natural) const {
        return refIn_ ? Reflect(natural, width_) : natural << (64 - width_);
    }
    template <bool RefIn>
    std::uint64_t Step(std::uint64_t r, std::byte b) const {
        const auto v = static_cast<std::uint8_t>(b);
        if constexpr (RefIn) return (r >> 8) ^ table_[(r ^ v) & 0xFF];
        else return (r << 8) ^ table_[(r >> 56) ^ v];
    }
    bool RefIn() const { return refIn_; }

private:
    unsigned width_;
    bool refIn_;
    std::array<std::uint64_t, 256> table_{};
};

// The register in the model's terms that a value shown as `value` had
// before the final XOR and reflection; none when the value is wider than
// the CRC.
std::optional<std::uint64_t> RegisterOf(const CrcModel& model, std::uint64_t value) {
    if (model.Width < 64 && (value >> model.Width) != 0) return std::nullopt;
    value ^= model.XorOut;
    return model.RefOut ? Reflect(value, model.Width) : value;
}

template <unsigned W, bool Swap, bool RefIn>
void WalkCrc(const CrcRegister& reg, const std::byte* data, const Geometry& g, std::span<std::uint64_t> registers,
             std::uint64_t init, std::span<const std::uint64_t> finals, std::vector<std::vector<std::uint64_t>>& hits,
             bool everyStart) {
    const std::size_t n = registers.size();
    for (std::uint64_t at = g.Base; at < g.Limit; at += W) {
        const std::byte* unit = data + (at - g.Lowest);
        if (everyStart) {
            // Each target has its register; the start is a match where it
            // holds the init.
            for (std::size_t t = 0; t < n; ++t)
                if (registers[t] == init && at != g.Skip) hits[t].push_back(at);
            const auto fed = Fed<W, Swap>(unit);
            for (std::size_t t = 0; t < n; ++t) {
                std::uint64_t r = registers[t];
                for (unsigned k = 0; k < W; ++k) r = reg.Step<RefIn>(r, fed[k]);
                registers[t] = r;
            }
        } else {
            // One register from the init; the end is a match where it
            // holds a target's register.
            const auto fed = Fed<W, Swap>(unit);
            std::uint64_t r = registers[0];
            for (unsigned k = 0; k < W; ++k) r = reg.Step<RefIn>(r, fed[k]);
            registers[0] = r;
            if (at + W != g.Skip)
                for (std::size_t t = 0; t < finals.size(); ++t)
                    if (r == finals[t]) hits[t].push_back(at + W);
        }
    }
}

void ScanCrc(const ScanTask& task, const IdentifyInput& input, const Geometry& g, std::span<const ScanTarget> targets,
             std::vector<std::vector<std::uint64_t>>& hits) {
    const CrcModel& model = task.Algo.Model;
    const CrcRegister reg(model);
    const std::byte* data = input.Bytes[task.Fill]->data();
    const std::uint64_t initInside = reg.Inside(model.Init);
    std::vector<std::uint64_t> registers;
    std::vector<std::uint64_t> finals;
    std::vector<std::size_t> which; // the target each register or final stands for
    const bool everyStart = task.Kind == RangeKind::UpToField;
    if (everyStart) {
        // C(data[base..e)) by the fast pass: the model with init and xorout
        // 0, the register shown as it is.
        CrcModel zero = model;
        zero.Init = zero.XorOut = 0;
        zero.RefOut = false;
        zero.Check.reset();
        zero.Residue.reset();
        zero.Name.clear();
        PassSettings settings;
        settings.Read = task.Read;
        settings.Order = task.Order;
        settings.Fill = kFills[task.Fill];
        settings.Algo = AlgorithmFromModel(zero);
        BufferSource source(input.Bytes[task.Fill], input.Lowest, kFills[task.Fill], input.Name);
        const std::uint64_t whole = *RunChecksumPass(source, {g.Base, g.Limit - g.Base}, settings).Value;
        const Gf2Modulus mod(model.Width, model.Poly);
        const std::uint64_t back = mod.Pow(mod.InverseX(), 8 * (g.Limit - g.Base));
        for (std::size_t t = 0; t < targets.size(); ++t)
            if (const auto final = RegisterOf(model, targets[t].Value)) {
                registers.push_back(reg.Inside(mod.Mul(*final ^ whole, back)));
                which.push_back(t);
            }
    } else {
        registers.push_back(initInside);
        for (std::size_t t = 0; t < targets.size(); ++t)
            if (const auto final = RegisterOf(model, targets[t].Value)) {
                finals.push_back(reg.Inside(*final));
                which.push_back(t);
            }
    }
    if (which.empty()) return;
    std::vector<std::vector<std::uint64_t>> found(which.size());
    WithFeed(task, false, [&]<unsigned W, bool Swap>() {
        if (reg.RefIn()) WalkCrc<W, Swap, true>(reg, data, g, registers, initInside, finals, found, everyStart);
        else WalkCrc<W, Swap, false>(reg, data, g, registers, initInside, finals, found, everyStart);
    });
    for (std::size_t k = 0; k < which.size(); ++k) hits[which[k]] = std::move(found[k]);
}

// --- the additive sum -------------------------------------------------------

template <unsigned W>
std::uint64_t UnitValue(const std::byte* at, bool big) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < W; ++k) v |= std::uint64_t{static_cast<std::uint8_t>(at[k])} << 8 * (big ? W - 1 - k : k);
    return v;
}

void ScanSum(const ScanTask& task, const IdentifyInput& input, const ScanField& field, const Geometry& g,
             std::span<const ScanTarget> targets, std::vector<std::vector<std::uint64_t>>& hits) {
    const std::uint64_t mask = field.Size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * field.Size) - 1;
    // The sum each target needs, before its form.
    std::vector<std::uint64_t> wanted;
    for (const ScanTarget& t : targets)
        wanted.push_back((t.Form == SumForm::TwosComplement ? 0 - t.Value
                          : t.Form == SumForm::OnesComplement ? ~t.Value
                                                              : t.Value) &
                         mask);
    const std::byte* data = input.Bytes[task.Fill]->data();
    const bool big = task.Order == ByteOrder::Big;
    const auto check = [&](std::uint64_t sum, std::uint64_t position) {
        if (position == g.Skip) return;
        for (std::size_t t = 0; t < wanted.size(); ++t)
            if ((sum & mask) == wanted[t]) hits[t].push_back(position);
    };
    WithFeed(task, true, [&]<unsigned W, bool>() {
        std::uint64_t sum = 0;
        if (task.Kind == RangeKind::UpToField) {
            for (std::uint64_t at = g.Limit; at > g.Base;) {
                at -= W;
                sum += UnitValue<W>(data + (at - g.Lowest), big);
                check(sum, at);
            }
        } else {
            for (std::uint64_t at = g.Base; at < g.Limit; at += W) {
                sum += UnitValue<W>(data + (at - g.Lowest), big);
                check(sum, at + W);
            }
        }
    });
}

// --- the running sums, by the family's own Combine ---------------------------

template <typename F>
void ScanFamily(const ScanTask& task, const IdentifyInput& input, const Geometry& g,
                std::span<const ScanTarget> targets, std::vector<std::vector<std::uint64_t>>& hits) {
    const F family(task.Algo, UnitFeed{task.Read, task.Order});
    const std::byte* data = input.Bytes[task.Fill]->data();
    const auto check = [&](std::uint64_t value, std::uint64_t position) {
        if (position == g.Skip) return;
        for (std::size_t t = 0; t < targets.size(); ++t)
            if (value == targets[t].Value) hits[t].push_back(position);
    };
    WithFeed(task, false, [&]<unsigned W, bool Swap>() {
        if constexpr (std::is_same_v<F, Fletcher16> || std::is_same_v<F, Adler32>) {
            if (task.Kind == RangeKind::UpToField) {
                // Over bytes: Sum1 adds each byte (Adler's from 1), Sum2
                // each byte times the bytes from it to the end (Adler's
                // plus the length), so a byte put before a suffix of n - 1
                // bytes adds b to one and n b to the other.
                constexpr bool adler = std::is_same_v<F, Adler32>;
                constexpr std::uint64_t m = adler ? kAdler32Modulus : kFletcher16Modulus;
                std::uint64_t sum1 = 0, sum2 = 0, n = 0;
                for (std::uint64_t at = g.Limit; at > g.Base;) {
                    at -= W;
                    const auto fed = Fed<W, Swap>(data + (at - g.Lowest));
                    for (unsigned k = W; k-- > 0;) {
                        const std::uint64_t b = static_cast<std::uint8_t>(fed[k]);
                        ++n;
                        sum1 += b;
                        sum2 += (n % m) * b;
                    }
                    if ((n & 0xFFFF) < W) { // well before either could wrap
                        sum1 %= m;
                        sum2 %= m;
                    }
                    const std::uint64_t s1 = (sum1 + (adler ? 1 : 0)) % m;
                    const std::uint64_t s2 = (sum2 + (adler ? n : 0)) % m;
                    check(adler ? s2 << 16 | s1 : s2 << 8 | s1, at);
                }
                return;
            }
        }
        if (task.Kind == RangeKind::UpToField) {
            // The state of data[s..e) from State{}, one unit put before it
            // at a time.
            typename F::State suffix{};
            std::uint64_t length = 0;
            for (std::uint64_t at = g.Limit; at > g.Base;) {
                at -= W;
                const auto fed = Fed<W, Swap>(data + (at - g.Lowest));
                typename F::State unit{};
                family.Update(unit, 0, fed);
                suffix = family.Combine(unit, W, suffix, length);
                length += W;
                check(family.Finish(family.Combine(family.Start(), 0, suffix, length)), at);
            }
        } else {
            typename F::State state = family.Start();
            for (std::uint64_t at = g.Base; at < g.Limit; at += W) {
                const auto fed = Fed<W, Swap>(data + (at - g.Lowest));
                family.Update(state, at - g.Base, fed);
                check(family.Finish(state), at + W);
            }
        }
    });
}

} // namespace

bool CanScan(const ScanTask& task, const IdentifyInput& input, const ScanField& field) {
    if (ModelOf(task.Algo) && task.Kind == RangeKind::UpToField && (task.Algo.Model.Poly & 1) == 0) return false;
    return RangesScanned(task, input, field) > 0;
}

std::uint64_t RangesScanned(const ScanTask& task, const IdentifyInput& input, const ScanField& field) {
    const Geometry g = GeometryOf(task, input, field);
    if (g.Limit <= g.Base) return 0;
    const std::uint64_t units = (g.Limit - g.Base) / g.Width;
    // The range the fixed candidates try is among them where it is a whole
    // number of units.
    const bool skipped = task.Kind == RangeKind::UpToField ? g.Base == g.Skip : g.Limit == g.Skip;
    return units - (skipped ? 1 : 0);
}

std::vector<std::vector<std::uint64_t>> ScanRanges(const ScanTask& task, const IdentifyInput& input,
                                                   const ScanField& field, std::span<const ScanTarget> targets) {
    std::vector<std::vector<std::uint64_t>> hits(targets.size());
    const Geometry g = GeometryOf(task, input, field);
    if (g.Limit <= g.Base) return hits;
    std::visit(
        [&]<typename F>(std::type_identity<F>) {
            if constexpr (std::is_same_v<F, CrcFamily>) ScanCrc(task, input, g, targets, hits);
            else if constexpr (std::is_same_v<F, AdditiveSum>) ScanSum(task, input, field, g, targets, hits);
            else ScanFamily<F>(task, input, g, targets, hits);
        },
        FamilyOf(task.Algo));
    for (auto& positions : hits) std::sort(positions.begin(), positions.end());
    return hits;
}

} // namespace vellomar::identify
