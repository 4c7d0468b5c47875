#pragma once

// The Internet checksum (RFC 1071): the 16-bit words of the byte stream
// taken big-endian (network order), an odd last byte padded with a zero
// low byte, added in ones' complement (each carry out of bit 15 folded back
// into bit 0), the sum complemented. Found as "internet-16" or "rfc1071".
//
// Since 2^16 = 1 modulo 65535, the folded sum is the sum of the words
// modulo 65535, held in 1..FFFF once any word was not zero and 0 before:
// the block-sum kernel of the kernel table adds big-endian 16-bit units
// modulo 2^64, and the total is folded after each gigabyte, long before it
// could wrap. A byte counts as b * 256 at an even offset and b at an odd
// one, so a slice after one of odd length has its bytes in the other half
// of each word: its folded sum, byte-swapped (times 256 modulo 65535),
// since ones' complement sums commute with swapping the bytes of words.

#include "algorithms/Family.h"
#include "vellomar/Kernels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellomar {

class Internet16 {
public:
    static constexpr std::string_view kName = "internet-16";
    static constexpr std::array<std::string_view, 1> kAliases{"rfc1071"};
    static constexpr std::string_view kDescription =
        "Ones' complement sum of the big-endian 16-bit words, complemented (RFC 1071)";
    static constexpr unsigned kBits = 16;
    static constexpr bool kCommon = false; // in the chooser, not the short menu

    static constexpr bool kUnitsAsStored = false;
    using State = std::uint32_t; // the folded sum

    Internet16(const Algorithm&, UnitFeed) : kernel_(Kernels().BlockSum.Kernel) {}

    State Start() const { return 0; }

    void Update(State& state, std::uint64_t before, std::span<const std::byte> bytes) const {
        const std::byte* data = bytes.data();
        std::size_t size = bytes.size();
        std::uint64_t sum = state;
        if (size > 0 && before % 2 == 1) {
            sum += static_cast<std::uint8_t>(data[0]); // the low byte of a word begun before
            ++data;
            --size;
        }
        while (size >= 2) {
            const std::size_t chunk = std::min<std::size_t>(size & ~std::size_t{1}, std::size_t{1} << 30);
            sum = Fold(sum + kernel_(data, chunk / 2, UnitWidth::Two, ByteOrder::Big));
            data += chunk;
            size -= chunk;
        }
        if (size == 1) sum += std::uint64_t{static_cast<std::uint8_t>(data[0])} << 8;
        state = static_cast<State>(Fold(sum));
    }

    State Combine(const State& a, std::uint64_t aLength, const State& b, std::uint64_t) const {
        const State moved = aLength % 2 == 0 ? b : static_cast<State>((b & 0xFF) << 8 | b >> 8);
        return static_cast<State>(Fold(std::uint64_t{a} + moved));
    }

    std::uint64_t Finish(const State& state) const { return ~state & 0xFFFFu; }

private:
    BlockSumKernel kernel_;

    // Carries out of bit 15 added back in; 0 stays 0, anything else lands
    // in 1..FFFF.
    static std::uint64_t Fold(std::uint64_t sum) {
        while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
        return sum;
    }
};

} // namespace vellomar
