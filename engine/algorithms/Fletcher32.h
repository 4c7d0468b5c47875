#pragma once

// Fletcher-32: over little-endian 16-bit words, an odd last byte padded
// with zero, two sums modulo 65535; the value is Sum2 << 16 | Sum1. The
// running-sums kernel of the kernel table adds whole words; the sums also
// count the words' high bytes on their own (HighBytes), so that slices cut
// inside a word combine.

#include "algorithms/Family.h"
#include "algorithms/ModularSums.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellomar {

class Fletcher32 {
public:
    static constexpr std::string_view kName = "fletcher-32";
    static constexpr std::array<std::string_view, 0> kAliases{};
    static constexpr std::string_view kDescription = "Two sums of the little-endian 16-bit words modulo 65535";
    static constexpr unsigned kBits = 32;
    static constexpr bool kCommon = true;

    static constexpr bool kUnitsAsStored = false;
    using State = RunningSums;

    Fletcher32(const Algorithm&, UnitFeed) : kernel_(Kernels().RunningSums.Fletcher32) {}

    State Start() const { return {}; }

    // A stream that stopped at an odd length has its last byte counted as a
    // word of its own (high byte zero); the next byte completes that word,
    // adding 256 b to it and so to both sums.
    void Update(State& sums, std::uint64_t before, std::span<const std::byte> bytes) const {
        constexpr std::uint32_t m = kFletcher32Modulus;
        const std::byte* data = bytes.data();
        std::size_t size = bytes.size();
        if (size > 0 && before % 2 == 1) {
            const auto high = static_cast<std::uint8_t>(data[0]);
            sums.Sum1 = AddMod(sums.Sum1, 256u * high, m);
            sums.Sum2 = AddMod(sums.Sum2, 256u * high, m);
            sums.HighBytes = AddMod(sums.HighBytes, high, m);
            ++data;
            --size;
        }
        kernel_(sums, data, size & ~std::size_t{1});
        if (size % 2 == 1) {
            sums.Sum1 = AddMod(sums.Sum1, static_cast<std::uint8_t>(data[size - 1]), m);
            sums.Sum2 = AddMod(sums.Sum2, sums.Sum1, m);
        }
    }

    // A slice that starts at an odd offset pairs its bytes differently from
    // the stream. Since 2^16 = 1 modulo 65535, a byte at offset p counts as
    // b * 256^(p mod 2), and only the parity of an offset matters to Sum1;
    // Sum2 weighs it by its word's distance from the end. Writing W for the
    // number of words (an odd last byte padded) and
    //   S = Sum1 = sum of b_p * 256^(p mod 2),   T = sum of b_p * 256^(p mod 2) * floor(p / 2),
    // Sum2 = W * S - T. A slice B that follows A of odd length has each
    // offset one higher: its S becomes 256 S (the parity flips), its high
    // bytes are the ones that were low (S - 256 H), and its word indices
    // grow by one for the bytes at odd offsets, which adds 256 * 256 * H = H
    // to T.
    State Combine(const State& a, std::uint64_t aLength, const State& b, std::uint64_t bLength) const {
        constexpr std::uint32_t m = kFletcher32Modulus;
        const auto words = [](std::uint64_t length) { return length / 2 + length % 2; };
        const std::uint32_t tA = SubMod(MulMod(words(aLength), a.Sum1, m), a.Sum2, m);
        const std::uint32_t tB = SubMod(MulMod(words(bLength), b.Sum1, m), b.Sum2, m);
        // B's bytes sit floor(aLength / 2) words further on.
        const std::uint32_t tBMoved = AddMod(MulMod(aLength / 2, b.Sum1, m), tB, m);
        std::uint32_t s, t, high;
        if (aLength % 2 == 0) {
            s = AddMod(a.Sum1, b.Sum1, m);
            high = AddMod(a.HighBytes, b.HighBytes, m);
            t = AddMod(tA, tBMoved, m);
        } else {
            s = AddMod(a.Sum1, MulMod(256, b.Sum1, m), m);
            high = AddMod(a.HighBytes, SubMod(b.Sum1, MulMod(256, b.HighBytes, m), m), m);
            t = AddMod(AddMod(tA, MulMod(256, tBMoved, m), m), b.HighBytes, m);
        }
        return {s, SubMod(MulMod(words(aLength + bLength), s, m), t, m), high};
    }

    std::uint64_t Finish(const State& sums) const { return std::uint64_t{sums.Sum2} << 16 | sums.Sum1; }

private:
    RunningSumsKernel kernel_;
};

} // namespace vellomar
