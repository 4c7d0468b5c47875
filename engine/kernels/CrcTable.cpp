#include "kernels/Crc.h"
#include "vellomar/Kernels.h"

#include <algorithm>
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
}

namespace {

template <bool Reflected>
std::uint64_t TableKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size) {
    const auto& s0 = tables.Slice(0);
    const auto& s1 = tables.Slice(1);
    const auto& s2 = tables.Slice(2);
    const auto& s3 = tables.Slice(3);
    const auto& s4 = tables.Slice(4);
    const auto& s5 = tables.Slice(5);
    const auto& s6 = tables.Slice(6);
    const auto& s7 = tables.Slice(7);
    // Eight message bytes meet the whole register at once: loaded in the
    // order that puts the first byte where the register's top bits are
    // (lowest byte for a reflected register, highest otherwise); each
    // byte's share then comes from the slice of the bytes after it.
    for (; size >= 8; data += 8, size -= 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        if constexpr (Reflected == (std::endian::native == std::endian::big)) word = __builtin_bswap64(word);
        const std::uint64_t v = reg ^ word;
        if constexpr (Reflected) {
            reg = s7[v & 0xFF] ^ s6[(v >> 8) & 0xFF] ^ s5[(v >> 16) & 0xFF] ^ s4[(v >> 24) & 0xFF] ^
                  s3[(v >> 32) & 0xFF] ^ s2[(v >> 40) & 0xFF] ^ s1[(v >> 48) & 0xFF] ^ s0[v >> 56];
        } else {
            reg = s7[v >> 56] ^ s6[(v >> 48) & 0xFF] ^ s5[(v >> 40) & 0xFF] ^ s4[(v >> 32) & 0xFF] ^
                  s3[(v >> 24) & 0xFF] ^ s2[(v >> 16) & 0xFF] ^ s1[(v >> 8) & 0xFF] ^ s0[v & 0xFF];
        }
    }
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

namespace {

constexpr NamedCrcKernel kCrcKernels[] = {
    {"table", CrcTableKernel},
#ifdef __x86_64__
    {"clmul", CrcClmulKernel},
#endif
};

#ifdef __x86_64__
// The carry-less kernel runs where the AVX2 set does (such CPUs have
// PCLMULQDQ too, which is checked all the same), and only when DetectIsa()
// chose that set, so VELLOMAR_ISA=sse2 or portable runs the tables.
bool ClmulRuns(Isa isa) {
    __builtin_cpu_init();
    return isa >= Isa::Avx2 && __builtin_cpu_supports("pclmul");
}
#endif

} // namespace

std::span<const NamedCrcKernel> AvailableCrcKernels() {
#ifdef __x86_64__
    static const std::size_t count = ClmulRuns(BestIsa()) ? 2 : 1;
    return {kCrcKernels, count};
#else
    return kCrcKernels;
#endif
}

CrcKernel ChosenCrcKernel() {
#ifdef __x86_64__
    static const CrcKernel chosen = ClmulRuns(DetectIsa()) ? CrcClmulKernel : CrcTableKernel;
    return chosen;
#else
    return CrcTableKernel;
#endif
}

} // namespace vellomar
