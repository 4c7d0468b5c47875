// CRCs of any width from 3 to 64 bits outside the catalogue, from several
// inputs. With the message's first bit as the highest power, a CRC's
// register after n message bits is I·x^n + M·x^w mod P (I the init, P the
// generator of degree w), and the stored value s is that register XOR the
// xorout X (bit-reversed when the output is reflected). So every input
// gives
//     T = M·x^w + s  ≡  I·x^n + X   (mod P).
// Two inputs of one length: T_a + T_b ≡ 0, init and xorout cancel. Three of
// different lengths: A = T_a + T_b ≡ I·L_ab and B = T_b + T_c ≡ I·L_bc with
// L_ab = x^n_a + x^n_b, so A·L_bc + B·L_ab ≡ 0 and init cancels too. P
// divides every such polynomial, hence their greatest common divisor; the
// divisors of degree w of that are the polynomials to try (found among its
// irreducible factors of degree at most w). Init and xorout then follow
// from two inputs by the linear relation above, and a model counts only
// when a pass with it gives every input's stored value.

#include "identify/Candidates.h"
#include "identify/Gf2.h"
#ifdef VELLOMAR_OWN_GF2X_PRODUCT
#include "identify/Gf2xProduct.h"
#endif
#include "vellomar/ChecksumPass.h"
#include "vellomar/UsableCores.h"

#ifdef VELLOMAR_HAVE_NTL
#include <NTL/GF2X.h>
#include <NTL/GF2XFactoring.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace vellomar {

bool WideCrcSearchAvailable() {
#ifdef VELLOMAR_HAVE_NTL
    return true;
#else
    return false;
#endif
}

#ifndef VELLOMAR_HAVE_NTL

std::vector<IdentifyMatch> SearchWideCrcModels(const std::vector<IdentifyInput>& inputs,
                                               const IdentifyRequest& request,
                                               std::map<unsigned, std::uint64_t>&, unsigned, std::stop_token) {
    identify::CheckField(inputs, request);
    return {};
}

#else

using namespace identify;
using NTL::GF2X;

namespace {

// The message as a polynomial, its first bit fed at the highest power; with
// a reflected input each byte is fed from its lowest bit.
GF2X MessagePolynomial(const std::vector<std::byte>& bytes, bool refIn) {
    std::vector<unsigned char> reversed(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - 1 - i]);
        reversed[i] = refIn ? static_cast<unsigned char>(Reflect(byte, 8)) : byte;
    }
    GF2X p;
    NTL::GF2XFromBytes(p, reversed.data(), static_cast<long>(reversed.size()));
    return p;
}

GF2X FromBits(std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    GF2X p;
    NTL::GF2XFromBytes(p, bytes, 8);
    return p;
}

std::uint64_t ToBits(const GF2X& p) {
    unsigned char bytes[8] = {};
    NTL::BytesFromGF2X(bytes, p, 8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

GF2X Monomial(long power) {
    GF2X p;
    NTL::SetCoeff(p, power);
    return p;
}

// g without its factors x, which P, having a constant term, has not (they
// are many where g was made with x^n + x^m).
void DropFactorsX(GF2X& g) {
    long zeros = 0;
    while (zeros <= NTL::deg(g) && NTL::IsZero(NTL::coeff(g, zeros))) ++zeros;
    NTL::RightShift(g, g, zeros);
}

// Every divisor of `g` (with no factor x) of degree `w`, from g's
// irreducible factors of degree at most w; at most `cap` of them.
std::vector<GF2X> DivisorsOfDegree(const GF2X& g, long w, std::size_t cap) {
    if (NTL::IsZero(g) || NTL::deg(g) < w) return {};
    if (NTL::deg(g) == w) return {g};
    NTL::vec_pair_GF2X_long factors;
    if (NTL::deg(g) <= 4096) {
        NTL::CanZass(factors, g);
    } else {
        // The distinct irreducible factors of degree d <= w divide
        // x^(2^k) + x for a k in (w/2, w] (a multiple of d lies there).
        const NTL::GF2XModulus modulus(g);
        GF2X power = Monomial(1), product(1), term;
        for (long k = 1; k <= w; ++k) {
            NTL::SqrMod(power, power, modulus);
            if (2 * k <= w) continue;
            NTL::add(term, power, Monomial(1));
            NTL::MulMod(product, product, term, modulus);
        }
        const GF2X small = NTL::GCD(g, product);
        if (NTL::deg(small) < 1) return {};
        // A factor may divide several x^(2^k) + x, so `small` need not be
        // square-free; each factor's power in g is counted afresh.
        const NTL::vec_pair_GF2X_long distinct = NTL::CanZass(small);
        for (long i = 0; i < distinct.length(); ++i) {
            const GF2X& f = distinct[i].a;
            long times = 1;
            GF2X power = f;
            while ((times + 1) * NTL::deg(f) <= w) {
                NTL::mul(power, power, f);
                if (!NTL::IsZero(g % power)) break;
                ++times;
            }
            factors.append(NTL::pair_GF2X_long(f, times));
        }
    }
    std::vector<std::pair<GF2X, long>> usable;
    for (long i = 0; i < factors.length(); ++i)
        if (NTL::deg(factors[i].a) <= w)
            usable.push_back({factors[i].a, std::min(factors[i].b, w / NTL::deg(factors[i].a))});
    std::vector<GF2X> divisors;
    const auto combine = [&](auto& self, std::size_t index, const GF2X& so, long degree) -> void {
        if (divisors.size() >= cap) return;
        if (degree == w) {
            divisors.push_back(so);
            return;
        }
        if (index == usable.size()) return;
        GF2X next = so;
        for (long times = 0; times <= usable[index].second; ++times) {
            const long reached = degree + times * NTL::deg(usable[index].first);
            if (reached > w) break;
            self(self, index + 1, next, reached);
            NTL::mul(next, next, usable[index].first);
        }
    };
    combine(combine, 0, GF2X(1), 0);
    return divisors;
}

// What one search is over: the messages of one range kind and fill, fed
// with or without reflection. Their polynomials are made where a search
// needs them, not kept for all feeds at once (each is as large as its
// input).
struct Messages {
    RangeKind Kind;
    int Fill;
    bool RefIn;
    std::vector<long> Bits; // each message's length in bits
};

// Whether `v` solves a linear system over GF(2), each row the unknowns'
// bits and the right side.
bool Solves(const std::vector<std::pair<std::uint64_t, bool>>& rows, std::uint64_t v) {
    return std::all_of(rows.begin(), rows.end(),
                       [&](const auto& r) { return (std::popcount(r.first & v) & 1) == (r.second ? 1 : 0); });
}

// The simplest solution of such a system in `width` unknowns: 0 or all
// ones where the system allows it, else the solution with every free
// unknown 0; none when it has none. With no rows every value solves it.
std::optional<std::uint64_t> SimplestSolution(std::vector<std::pair<std::uint64_t, bool>> rows, unsigned width,
                                              std::uint64_t ones) {
    const auto solves = [&](std::uint64_t v) { return Solves(rows, v); };
    if (solves(0)) return 0;
    if (solves(ones)) return ones;
    std::vector<std::pair<std::uint64_t, bool>> pivots; // reduced rows, each with its own leading unknown
    std::vector<unsigned> leads;
    std::size_t next = 0;
    for (unsigned bit = 0; bit < width; ++bit) {
        const std::uint64_t mask = std::uint64_t{1} << bit;
        std::size_t k = next;
        while (k < rows.size() && !(rows[k].first & mask)) ++k;
        if (k == rows.size()) continue;
        std::swap(rows[k], rows[next]);
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (r != next && (rows[r].first & mask)) {
                rows[r].first ^= rows[next].first;
                rows[r].second = rows[r].second != rows[next].second;
            }
        leads.push_back(bit);
        ++next;
    }
    for (std::size_t r = next; r < rows.size(); ++r)
        if (rows[r].second) return std::nullopt; // 0 = 1: no solution
    std::uint64_t value = 0;
    for (std::size_t r = 0; r < next; ++r)
        if (rows[r].second) value |= std::uint64_t{1} << leads[r];
    return value;
}

// How many of the `width` unknowns such a system leaves free: the
// dimension of its kernel.
unsigned FreeUnknowns(std::vector<std::pair<std::uint64_t, bool>> rows, unsigned width) {
    unsigned rank = 0;
    for (unsigned bit = 0; bit < width; ++bit) {
        const std::uint64_t mask = std::uint64_t{1} << bit;
        const auto pivot = std::find_if(rows.begin() + rank, rows.end(), [&](const auto& r) { return r.first & mask; });
        if (pivot == rows.end()) continue;
        std::swap(*pivot, rows[rank]);
        for (std::size_t r = rank + 1; r < rows.size(); ++r)
            if (rows[r].first & mask) rows[r].first ^= rows[rank].first;
        ++rank;
    }
    return width - rank;
}

// One width, reflection and byte order, over every feed of that input
// reflection: feeds that differ only by bytes every input has alike (the
// field read as fill before the data) give the same polynomial to factor,
// which is then factored once.
struct Job {
    std::vector<const Messages*> Feeds;
    bool RefIn;
    unsigned Width;
    bool RefOut;
    ByteOrder Order;
    // The searches run class by class, the usual CRCs' first: input and
    // output reflected alike with the value stored little-endian (0), then
    // big-endian (1), then the reflections unlike (2).
    int Class() const { return RefIn != RefOut ? 2 : Order == ByteOrder::Little ? 0 : 1; }
};

// A model whose inputs' values leave this many bits unexplained once its
// polynomial, init and xorout are fitted would match by chance less than
// once in 2^40 searches: the checksum is found, and the classes of
// searches not yet made are not needed.
constexpr unsigned kDecisiveBits = 40;

// The bits of the inputs' values spent in fitting: w - 1 for the
// polynomial, and for init and xorout w each, or 1 when the one found is
// 0 or all ones (the few simple values, tried as a class of their own).
unsigned FittedBits(unsigned width, std::uint64_t init, std::uint64_t xorOut, bool oneLength) {
    const std::uint64_t ones = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    const auto bits = [&](std::uint64_t v) { return v == 0 || v == ones ? 1u : width; };
    // With one length only init's and xorout's combined effect is known.
    return width - 1 + (oneLength ? std::min(bits(init) + bits(xorOut), width) : bits(init) + bits(xorOut));
}

using Factored = std::vector<std::pair<GF2X, std::vector<GF2X>>>;

void SearchFeed(const Job& job, const Messages& feed, const std::vector<IdentifyInput>& inputs,
                const IdentifyRequest& request, Factored& known, std::vector<IdentifyMatch>& found, std::mutex& lock) {
    const unsigned w = job.Width;
    const std::size_t count = inputs.size();
    std::vector<GF2X> t(count);
    const auto makeT = [&] {
        for (std::size_t f = 0; f < count; ++f) {
            std::uint64_t s = StoredValue(inputs[f], request, job.Order);
            if (job.RefOut) s = Reflect(s, w);
            NTL::LeftShift(t[f],
                           MessagePolynomial(RangeMessage(inputs[f], request, feed.Kind, feed.Fill), feed.RefIn),
                           static_cast<long>(w));
            NTL::add(t[f], t[f], FromBits(s));
        }
    };
    makeT();
    // The polynomials P divides: each input with the first of its length,
    // and across three lengths the combination free of init.
    std::vector<std::size_t> firsts; // the first input of each length, in order of length
    std::vector<GF2X> multiples;
    for (std::size_t f = 0; f < count; ++f) {
        const auto same = std::find_if(firsts.begin(), firsts.end(),
                                       [&](std::size_t k) { return feed.Bits[k] == feed.Bits[f]; });
        if (same == firsts.end()) firsts.push_back(f);
        else multiples.push_back(t[f] + t[*same]);
    }
    // p·(x^m + x^n) by shifts: the binomials are as long as the messages.
    const auto timesBinomial = [&](GF2X& to, const GF2X& p, std::size_t m, std::size_t n) {
        GF2X shifted;
        NTL::LeftShift(shifted, p, feed.Bits[m]);
        NTL::add(to, to, shifted);
        NTL::LeftShift(shifted, p, feed.Bits[n]);
        NTL::add(to, to, shifted);
    };
    for (std::size_t c = 2; c < firsts.size(); ++c) {
        const std::size_t a = firsts[0], b = firsts[1], k = firsts[c];
        GF2X multiple;
        timesBinomial(multiple, t[a] + t[b], b, k);
        timesBinomial(multiple, t[b] + t[k], a, b);
        multiples.push_back(std::move(multiple));
    }
    if (multiples.empty()) return;
    GF2X g = multiples[0];
    for (std::size_t i = 1; i < multiples.size() && NTL::deg(g) > static_cast<long>(w); ++i)
        g = NTL::GCD(g, multiples[i]);
    DropFactorsX(g);
    // Only g is needed while it is factored; t again for the candidates.
    multiples = {};
    t.assign(count, GF2X());
    auto seen = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == g; });
    if (seen == known.end()) {
        std::vector<GF2X> divisors = DivisorsOfDegree(g, w, 256);
        known.push_back({std::move(g), std::move(divisors)});
        seen = known.end() - 1;
    }
    if (!seen->second.empty()) makeT();

    const std::uint64_t ones = w == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << w) - 1;
    for (const GF2X& p : seen->second) {
        const std::uint64_t poly = ToBits(p) & ones;
        const NTL::GF2XModulus modulus(p);
        const auto reduced = [&](std::size_t f) { return (t[f] % modulus); };
        // t_a + t_i = I·(x^n_a + x^n_i) for every other length, X = t_a +
        // I·x^n_a (mod P): a linear system in init's bits. x + 1 divides
        // every x^n_a + x^n_i, so where it divides P too init is known
        // only up to a kernel; then the simplest init it allows is taken.
        const Gf2Modulus field(w, poly);
        const std::size_t a = firsts[0];
        const std::uint64_t ta = ToBits(reduced(a));
        std::vector<std::pair<std::uint64_t, bool>> rows; // init's bits in a row, and its right side
        for (std::size_t c = 1; c < firsts.size(); ++c) {
            const std::size_t i = firsts[c];
            const std::uint64_t right = ta ^ ToBits(reduced(i));
            const std::uint64_t l = field.Pow(2, static_cast<std::uint64_t>(feed.Bits[a])) ^
                                    field.Pow(2, static_cast<std::uint64_t>(feed.Bits[i]));
            std::vector<std::uint64_t> columns(w); // x^j · L mod P
            std::uint64_t column = l;
            for (unsigned j = 0; j < w; ++j, column = field.TimesX(column)) columns[j] = column;
            for (unsigned bit = 0; bit < w; ++bit) {
                std::uint64_t row = 0;
                for (unsigned j = 0; j < w; ++j) row |= ((columns[j] >> bit) & 1) << j;
                rows.push_back({row, ((right >> bit) & 1) != 0});
            }
        }
        std::optional<std::uint64_t> init = SimplestSolution(rows, w, ones);
        if (!init) continue;
        const auto length = static_cast<std::uint64_t>(feed.Bits[a]);
        // Where init is known only up to a kernel and the simplest init the
        // files allow is no simple value, one of the inits they allow whose
        // xorout is 0 or all ones makes the simpler model; both give the
        // same CRC for every message. Its register XOR is that xorout too
        // (0 and all ones read the same reflected): init = (t_a + X)·x^-n_a.
        if (*init != 0 && *init != ones && !rows.empty()) {
            const std::uint64_t back = field.Pow(field.InverseX(), length);
            for (const std::uint64_t target : {std::uint64_t{0}, ones})
                if (const std::uint64_t other = field.Mul(ta ^ target, back); Solves(rows, other)) {
                    init = other;
                    break;
                }
        }
        // The xorout is applied after the output's reflection.
        const std::uint64_t registerXor = ta ^ field.Mul(*init, field.Pow(2, length));
        const std::uint64_t xorOut = job.RefOut ? Reflect(registerXor, w) : registerXor;
        CrcModel model;
        model.Width = w;
        model.Poly = poly;
        model.RefIn = feed.RefIn;
        model.RefOut = job.RefOut;
        model.Init = *init;
        model.XorOut = xorOut;
        Candidate candidate;
        candidate.Algo = AlgorithmFromModel(model);
        candidate.Kind = feed.Kind;
        candidate.Fill = feed.Fill;
        bool everywhere = true;
        for (std::size_t f = 0; f < count && everywhere; ++f)
            everywhere = Values(candidate, inputs[f], request)[0].Value == StoredValue(inputs[f], request, job.Order);
        if (!everywhere) continue;
        IdentifyMatch match = MatchOf(candidate, SumForm::Sum, job.Order, inputs[0], request);
        match.Searched = true;
        // Where the files leave init's bits free and one of the inits they
        // allow was taken for being simple (or for its simple xorout), that
        // choice spends those bits too.
        const bool simple = *init == 0 || *init == ones || xorOut == 0 || xorOut == ones;
        match.Fitted = FittedBits(w, *init, xorOut, firsts.size() == 1) +
                       (simple && !rows.empty() ? FreeUnknowns(rows, w) : 0);
        std::lock_guard guard(lock);
        found.push_back(std::move(match));
    }
}

void Search(const Job& job, const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request,
            std::vector<IdentifyMatch>& found, std::mutex& lock) {
    Factored known;
    for (const Messages* feed : job.Feeds) SearchFeed(job, *feed, inputs, request, known, found, lock);
}

// Files whose lengths leave the polynomial undecided: every divisor of the
// one init-free multiple that three lengths give fits them with some init
// and xorout, mostly arbitrary ones that chance explains; but where a
// model of one width, reflection and stored order with another polynomial
// fits them as simply (no more bits fitted: polynomials sharing a large
// factor, as the lengths' differences can make them), the files cannot
// tell which is the checksum. Then neither is more than a candidate: its
// fit is counted as taking every bit the files hold, and a file of another
// length decides.
void LeaveUndecidedToChance(std::vector<IdentifyMatch>& found, std::size_t inputs) {
    // Judged on the fits as found, before any is raised.
    std::vector<bool> undecided(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const IdentifyMatch& m = found[i];
        const CrcModel& c = m.Algo.Model;
        undecided[i] = std::any_of(found.begin(), found.end(), [&](const IdentifyMatch& o) {
            const CrcModel& d = o.Algo.Model;
            return d.Width == c.Width && d.RefIn == c.RefIn && d.RefOut == c.RefOut && o.ValueOrder == m.ValueOrder &&
                   d.Poly != c.Poly && o.Fitted <= m.Fitted;
        });
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        if (undecided[i])
            found[i].Fitted = std::max<unsigned>(found[i].Fitted, static_cast<unsigned>(found[i].ValueBits * inputs));
}

} // namespace

std::vector<IdentifyMatch> SearchWideCrcModels(const std::vector<IdentifyInput>& inputs,
                                               const IdentifyRequest& request,
                                               std::map<unsigned, std::uint64_t>& tried, unsigned threads,
                                               std::stop_token stop) {
    CheckField(inputs, request);
    if (inputs.size() < 2) return {};
    const std::vector<ByteOrder> orders =
        request.Size == 1 ? std::vector{ByteOrder::Little} : std::vector{ByteOrder::Little, ByteOrder::Big};

    // The feeds: every range kind whose range lies in every input's data.
    std::vector<Messages> feeds;
    for (const RangeKind kind : RangeKinds(inputs[0], request)) {
        bool inside = true;
        for (const IdentifyInput& input : inputs) {
            const ChecksumRange range = RangeOf(kind, input, request);
            inside = inside && range.Length > 0 && range.Length <= (std::uint64_t{1} << 30) &&
                     range.Start >= input.Lowest && range.Start <= input.End() &&
                     range.Length <= input.End() - range.Start;
        }
        if (!inside) continue;
        for (int fill = 0; fill < FillsFor(kind, inputs[0]); ++fill)
            for (const bool refIn : {false, true}) {
                Messages feed{kind, fill, refIn, {}};
                for (const IdentifyInput& input : inputs)
                    feed.Bits.push_back(static_cast<long>(8 * RangeOf(kind, input, request).Length));
                feeds.push_back(std::move(feed));
            }
    }
    // Every width the field holds whose every stored value fits in it.
    std::vector<Job> jobs;
    for (unsigned w = std::min(64u, 8 * request.Size); w >= 3; --w)
        for (const ByteOrder order : orders) {
            bool fits = true;
            for (const IdentifyInput& input : inputs)
                fits = fits && (w == 64 || StoredValue(input, request, order) >> w == 0);
            if (!fits) continue;
            for (const bool refIn : {false, true})
                for (const bool refOut : {false, true}) {
                    Job job{{}, refIn, w, refOut, order};
                    for (const Messages& feed : feeds)
                        if (feed.RefIn == refIn) job.Feeds.push_back(&feed);
                    if (job.Feeds.empty()) continue;
                    jobs.push_back(std::move(job));
                }
        }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.Class() < b.Class(); });

    // Memory: a search holds its inputs' polynomials, NTL's working
    // polynomials as long as the one it factors and the product's buffers,
    // at its peak about kBytesPerMessageByte times the longest message; no
    // more searches run at once than fit in kSearchBudget (one at least),
    // which with the inputs and the program itself stays within 64 MiB
    // beyond the inputs. The threads left over share out each search's
    // large products.
    constexpr std::uint64_t kBytesPerMessageByte = 28, kSearchBudget = std::uint64_t{60} << 20;
    std::uint64_t longest = 0;
    for (const Messages& feed : feeds)
        for (const long bits : feed.Bits) longest = std::max(longest, static_cast<std::uint64_t>(bits) / 8);
    const std::uint64_t perSearch = kBytesPerMessageByte * longest + (std::uint64_t{1} << 20);
    const unsigned cores = threads ? threads : UsableCores();
    const unsigned workers = static_cast<unsigned>(std::max<std::uint64_t>(
        1, std::min<std::uint64_t>({cores, 64u, jobs.size(), kSearchBudget / perSearch})));
    [[maybe_unused]] unsigned productThreads = std::max(1u, cores / workers); // set for each class below
#if defined(__GLIBC__)
    // Those polynomials come and go by the megabyte: freed, they go back to
    // the system at once rather than stay in the heap (where glibc would
    // otherwise keep them as its threshold for that grows), so that the
    // memory taken is what the searches hold.
    if (longest >= (std::uint64_t{1} << 18)) {
        static std::once_flag once;
        std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
    }
#endif

    std::vector<IdentifyMatch> found;
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    std::size_t classEnd = 0; // the end of the class of searches under way
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
#ifdef VELLOMAR_OWN_GF2X_PRODUCT
        // This thread's large products (NTL's included), as it was after.
        struct Threads {
            unsigned Before = gf2x::ProductThreads();
            ~Threads() { gf2x::SetProductThreads(Before); }
        } restore;
        gf2x::SetProductThreads(productThreads);
#endif
        try {
            for (std::size_t k; (k = next++) < classEnd && !stop.stop_requested();)
                Search(jobs[k], inputs, request, found, lock);
        } catch (...) {
            std::lock_guard guard(failureLock);
            if (!failure) failure = std::current_exception();
            next = classEnd;
        }
    };
    // One class at a time, every search of it made (so that what is counted
    // as tried does not hang on the workers' timing); the next only while
    // no decisive model has been found.
    const auto decisive = [&](const IdentifyMatch& m) {
        return m.ValueBits * inputs.size() >= m.Fitted + kDecisiveBits;
    };
    for (std::size_t from = 0; from < jobs.size() && std::none_of(found.begin(), found.end(), decisive);) {
        classEnd = from;
        while (classEnd < jobs.size() && jobs[classEnd].Class() == jobs[from].Class()) ++classEnd;
        for (std::size_t k = from; k < classEnd; ++k) tried[jobs[k].Width] += jobs[k].Feeds.size();
        next = from;
        const auto classWorkers = static_cast<unsigned>(std::min<std::size_t>(workers, classEnd - from));
        productThreads = std::max(1u, cores / classWorkers);
        {
            std::vector<std::jthread> pool;
            for (unsigned w = 1; w < classWorkers; ++w) pool.emplace_back(work);
            work();
        }
        if (failure) std::rethrow_exception(failure);
        if (stop.stop_requested()) throw PassCancelled();
        LeaveUndecidedToChance(found, inputs.size());
        from = classEnd;
    }
    // The same order whichever worker found them: the widest first, then
    // the model with the fewest bits fitted (a simple init and xorout).
    const auto key = [](const IdentifyMatch& m) {
        const CrcModel& c = m.Algo.Model;
        return std::tuple(~c.Width, m.Fitted, static_cast<int>(m.Kind), m.Fill, c.RefIn, c.RefOut, m.ValueOrder, c.Poly,
                          c.Init);
    };
    std::sort(found.begin(), found.end(), [&](const IdentifyMatch& a, const IdentifyMatch& b) { return key(a) < key(b); });
    KeepDataEnds(found, inputs);
    return found;
}

#endif

} // namespace vellomar
