#pragma once

// The inner loops of the checksums other than the additive sum: CRCs of any
// width from 1 to 64 bits, and the running sums of Fletcher's and Adler's
// checksums. As with the block sums, each comes in one version per
// instruction set, all giving the same results; DetectIsa() picks the one a
// process uses, and the lists let tests and benchmarks run every version
// this CPU can.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomar {

// A CRC register of any width is held in 64 bits, placed so that one loop
// shape serves every width:
//  - unreflected (each byte enters top bit first): left-aligned, the
//    register's top bit at bit 63 and its lowest at bit 64 - width, the
//    bits below that zero;
//  - reflected (each byte enters bit 0 first): bit-reversed and
//    right-aligned, the register's top bit at bit 0 and its lowest at bit
//    width - 1, the bits above that zero.
// In both, the next message byte meets the register's top eight bits in
// one byte of the 64-bit word, so the table step is the same for width 3
// as for width 64. Reversing all 64 bits turns the reflected form into the
// unreflected one.
//
// The tables of one generator polynomial: built once (32 KiB), then shared
// by every kernel call for that polynomial.
class CrcTables {
public:
    // `poly` as models write it: `width` bits, the x^width term left out.
    // Width 1 to 64; `poly` must fit in `width` bits.
    CrcTables(unsigned width, std::uint64_t poly, bool reflected);

    unsigned Width() const { return width_; }
    bool Reflected() const { return reflected_; }
    // The polynomial in the register's placement: shifted to the top for an
    // unreflected register, bit-reversed into the bottom for a reflected one.
    std::uint64_t PlacedPoly() const { return placedPoly_; }

    // Slice(k)[b]: what byte b followed by k zero bytes leaves in a
    // register that was zero, for k = 0..15.
    const std::array<std::uint64_t, 256>& Slice(unsigned k) const { return slices_[k]; }

    // For the carry-less multiply kernel, which folds 128-bit lanes forward
    // by 64 bytes (Fold512) or 16 bytes (Fold128): the two halves of a lane
    // are multiplied by x^(n+64) and x^n modulo P * x^(64-width), so that
    // every width folds like width 64. In the reflected placement the
    // constants are bit-reversed and taken one power lower, which makes up
    // for the product of two reversed values coming out one bit short.
    // Each pair is {for the lane's low 64 bits, for its high 64 bits}.
    const std::array<std::uint64_t, 2>& Fold512() const { return fold512_; }
    const std::array<std::uint64_t, 2>& Fold128() const { return fold128_; }
    // The same for the wide kernel: four 512-bit registers move 256 bytes
    // (Fold2048), and a register's lanes fold into its last one from 48 and
    // 32 bytes back (Fold384, Fold256).
    const std::array<std::uint64_t, 2>& Fold2048() const { return fold2048_; }
    const std::array<std::uint64_t, 2>& Fold384() const { return fold384_; }
    const std::array<std::uint64_t, 2>& Fold256() const { return fold256_; }

private:
    unsigned width_;
    bool reflected_;
    std::uint64_t placedPoly_;
    std::array<std::array<std::uint64_t, 256>, 16> slices_;
    std::array<std::uint64_t, 2> fold512_{};
    std::array<std::uint64_t, 2> fold128_{};
    std::array<std::uint64_t, 2> fold2048_{};
    std::array<std::uint64_t, 2> fold384_{};
    std::array<std::uint64_t, 2> fold256_{};
};

// Runs `size` bytes at `data` through a register in the placement above and
// returns the register.
using CrcKernel = std::uint64_t (*)(const CrcTables& tables, std::uint64_t reg, const std::byte* data,
                                    std::size_t size);

struct NamedCrcKernel {
    const char* Name;
    CrcKernel Kernel;
};

// Every version this CPU can run, the table-driven one first, whatever
// DetectIsa chose.
std::span<const NamedCrcKernel> AvailableCrcKernels();

// The version DetectIsa() chose.
CrcKernel ChosenCrcKernel();

// The running sums of Fletcher's and Adler's checksums, each less than the
// checksum's modulus: Sum1 adds the units, Sum2 adds Sum1 after each unit.
// For Fletcher-32 HighBytes adds the high byte of each 16-bit word on its
// own, so that a word split between two slices can be put together again.
struct RunningSums {
    std::uint32_t Sum1 = 0;
    std::uint32_t Sum2 = 0;
    std::uint32_t HighBytes = 0;
    friend bool operator==(const RunningSums&, const RunningSums&) = default;
};

inline constexpr std::uint32_t kFletcher16Modulus = 255;
inline constexpr std::uint32_t kFletcher32Modulus = 65535;
inline constexpr std::uint32_t kAdler32Modulus = 65521;

// Adds the `size` bytes at `data` (Fletcher-16, Adler-32: units of one byte,
// modulo 255 and 65521) or their size / 2 little-endian 16-bit words
// (Fletcher-32, modulo 65535; `size` even) to `sums`.
using RunningSumsKernel = void (*)(RunningSums& sums, const std::byte* data, std::size_t size);

struct NamedRunningSumsKernels {
    const char* Name;
    RunningSumsKernel Fletcher16;
    RunningSumsKernel Fletcher32;
    RunningSumsKernel Adler32;
};

// Every version this CPU can run, portable first, whatever DetectIsa chose;
// and the one it chose.
std::span<const NamedRunningSumsKernels> AvailableRunningSumsKernels();
const NamedRunningSumsKernels& ChosenRunningSumsKernels();

} // namespace vellomar
