#pragma once

// The engine's inner loops: block sums, hex decoding, CRCs of any width from
// 1 to 64 bits, and the running sums of Fletcher's and Adler's checksums.
// Each comes in one version per instruction set, all giving the same
// results. One probe of the CPU fills one table, once, with the best version
// of each that the process may run; the lists let tests and benchmarks run
// every version this CPU can, the portable one first as the oracle.

#include "vellomar/UnitWidth.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vellomar {

// From the plainest up; a later one needs everything an earlier one does.
enum class Isa { Portable, Sse2, Avx2 };

// "portable", "sse2" or "avx2", as VELLOMAR_ISA and --debug spell them.
const char* IsaName(Isa isa);
std::optional<Isa> IsaFromName(std::string_view name);

// The best set this CPU and operating system run.
Isa BestIsa();

// The set `forced` names (the value of VELLOMAR_ISA, or null) when this
// machine runs it, else `best`.
Isa ChooseIsa(const char* forced, Isa best);

// The set every kernel of this process uses, chosen once on first use:
// BestIsa(), or a plainer one named by the environment variable VELLOMAR_ISA
// (portable, sse2 or avx2), so that one machine can run every path. A
// plainer set also leaves out the carry-less multiply CRC kernels, which
// rank above AVX2.
Isa DetectIsa();

// --- Block sums -------------------------------------------------------------

// Sum, modulo 2^64, of `units` consecutive units of the given width and byte
// order starting at `data` (no alignment needed). Narrower sums are the low
// bits of this one, so it is the only sum a pass accumulates.
using BlockSumKernel = std::uint64_t (*)(const std::byte* data, std::size_t units, UnitWidth width,
                                         ByteOrder order);

struct NamedBlockSumKernel {
    const char* Name;
    BlockSumKernel Kernel;
};

// --- Hex decoding -----------------------------------------------------------

// Decodes `pairs` pairs of hexadecimal digits (either case) at `text` into
// `pairs` bytes at `out`, the first digit of each pair giving the high
// nibble. Returns the sum of the decoded bytes modulo 256 in the low 8 bits,
// with kHexNotADigit set as well when any of the 2 * pairs characters is not
// a hex digit (the output then means nothing). The vector versions may read
// up to kHexSlack bytes past the last digit and write up to kHexSlack bytes
// past the last output byte; callers keep that much room after both.
using HexDecodeKernel = unsigned (*)(const char* text, std::size_t pairs, std::uint8_t* out);

inline constexpr unsigned kHexNotADigit = 0x100;
inline constexpr std::size_t kHexSlack = 32;

struct NamedHexDecodeKernel {
    const char* Name;
    HexDecodeKernel Kernel;
};

// --- CRCs -------------------------------------------------------------------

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

// The table-driven version is the portable one and is named "table".
struct NamedCrcKernel {
    const char* Name;
    CrcKernel Kernel;
};

// --- Fletcher and Adler -----------------------------------------------------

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

// The three come from one instruction set together.
struct NamedRunningSumsKernels {
    const char* Name;
    RunningSumsKernel Fletcher16;
    RunningSumsKernel Fletcher32;
    RunningSumsKernel Adler32;
};

// --- The table --------------------------------------------------------------

// The version of each kernel this process runs: of each kernel's list,
// which runs from the portable version up through the instruction sets, the
// last one the CPU runs and DetectIsa() allows.
struct KernelTable {
    NamedBlockSumKernel BlockSum;
    NamedHexDecodeKernel HexDecode;
    NamedCrcKernel Crc;
    NamedRunningSumsKernels RunningSums;
};

// Filled on first use, from the one probe; the same for the whole process.
const KernelTable& Kernels();

// Every version of each kernel this CPU can run, whatever DetectIsa()
// chose, portable first: tests check every later one against it, and
// benchmarks time each.
struct KernelLists {
    std::span<const NamedBlockSumKernel> BlockSum;
    std::span<const NamedHexDecodeKernel> HexDecode;
    std::span<const NamedCrcKernel> Crc;
    std::span<const NamedRunningSumsKernels> RunningSums;
};

const KernelLists& AvailableKernels();

} // namespace vellomar
