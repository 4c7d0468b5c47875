#include "kernels/Crc.h"

#include <bit>
#include <cstring>

namespace vellomar {

CrcTables::CrcTables(unsigned width, std::uint64_t poly, bool reflected)
    : width_(width), reflected_(reflected), placedPoly_(PlaceCrcRegister(poly, width, reflected)) {
    // One byte through a zero register, a bit at a time; the byte sits
    // where the register's top bits are.
    for (unsigned b = 0; b < 256; ++b) {
        std::uint64_t reg = reflected ? b : std::uint64_t{b} << 56;
        for (int bit = 0; bit < 8; ++bit) {
            if (reflected)
                reg = (reg & 1) ? (reg >> 1) ^ placedPoly_ : reg >> 1;
            else
                reg = (reg >> 63) ? (reg << 1) ^ placedPoly_ : reg << 1;
        }
        slices_[0][b] = reg;
    }
    // Each further slice is the one before run through one more zero byte.
    for (unsigned k = 1; k < slices_.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            const std::uint64_t prev = slices_[k - 1][b];
            slices_[k][b] = reflected ? (prev >> 8) ^ slices_[0][prev & 0xFF] : (prev << 8) ^ slices_[0][prev >> 56];
        }
    }

    // x^n modulo P * x^(64-width), as a plain 64-bit polynomial (bit i the
    // coefficient of x^i), for the fold distances.
    const std::uint64_t scaledPoly = poly << (64 - width);
    const auto power = [scaledPoly](unsigned n) {
        std::uint64_t value = 1;
        for (unsigned i = 0; i < n; ++i) value = (value >> 63) ? (value << 1) ^ scaledPoly : value << 1;
        return value;
    };
    const auto pair = [&](unsigned distance) -> std::array<std::uint64_t, 2> {
        // Unreflected, a lane's high half holds the earlier bits (times
        // x^(distance+64)); reflected, its low half does.
        if (!reflected) return {power(distance), power(distance + 64)};
        return {Reverse64(power(distance + 63)), Reverse64(power(distance - 1))};
    };
    fold512_ = pair(512);
    fold128_ = pair(128);
    fold2048_ = pair(2048);
    fold384_ = pair(384);
    fold256_ = pair(256);
}

namespace {

// The message word of 8 bytes at `data`, loaded so that its first byte sits
// where the register's top bits are: the lowest byte for a reflected
// register, the highest otherwise.
template <bool Reflected>
std::uint64_t LoadWord(const std::byte* data) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    if constexpr (Reflected == (std::endian::native == std::endian::big)) word = __builtin_bswap64(word);
    return word;
}

// The share of the 8 bytes in `v` (first byte where the register's top
// bits are) when `after` more bytes follow them: byte i takes the slice of
// the 7 - i + after bytes after it.
template <bool Reflected>
std::uint64_t EightBytes(const CrcTables& tables, std::uint64_t v, unsigned after) {
    std::uint64_t reg = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned shift = Reflected ? 8 * i : 56 - 8 * i;
        reg ^= tables.Slice(7 - i + after)[(v >> shift) & 0xFF];
    }
    return reg;
}

template <bool Reflected>
std::uint64_t TableKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size) {
    // Sixteen bytes a step: only the first eight meet the register, so the
    // second eight's lookups do not wait for the step before.
    for (; size >= 16; data += 16, size -= 16) {
        const std::uint64_t later = EightBytes<Reflected>(tables, LoadWord<Reflected>(data + 8), 0);
        reg = EightBytes<Reflected>(tables, reg ^ LoadWord<Reflected>(data), 8) ^ later;
    }
    if (size >= 8) {
        reg = EightBytes<Reflected>(tables, reg ^ LoadWord<Reflected>(data), 0);
        data += 8;
        size -= 8;
    }
    const auto& s0 = tables.Slice(0);
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if constexpr (Reflected)
            reg = (reg >> 8) ^ s0[(reg ^ b) & 0xFF];
        else
            reg = (reg << 8) ^ s0[(reg >> 56) ^ b];
    }
    return reg;
}

} // namespace

std::uint64_t CrcTableKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size) {
    return tables.Reflected() ? TableKernel<true>(tables, reg, data, size)
                              : TableKernel<false>(tables, reg, data, size);
}

} // namespace vellomar
