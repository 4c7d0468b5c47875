#pragma once

// The engine's inner loops (block sums, hex decoding) come in one version
// per instruction set, all giving the same results. One probe picks the set
// for the whole process; the lists let tests and benchmarks run every
// version this CPU can.

#include "vellomar/UnitWidth.h"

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
// (portable, sse2 or avx2), so that one machine can run every path.
Isa DetectIsa();

// Sum, modulo 2^64, of `units` consecutive units of the given width and byte
// order starting at `data` (no alignment needed). Narrower sums are the low
// bits of this one, so it is the only sum a pass accumulates.
using BlockSumKernel = std::uint64_t (*)(const std::byte* data, std::size_t units, UnitWidth width,
                                         ByteOrder order);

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

struct NamedBlockSumKernel {
    const char* Name;
    BlockSumKernel Kernel;
};

struct NamedHexDecodeKernel {
    const char* Name;
    HexDecodeKernel Kernel;
};

// Every version this CPU can run, portable first, whatever DetectIsa chose.
std::span<const NamedBlockSumKernel> AvailableBlockSumKernels();
std::span<const NamedHexDecodeKernel> AvailableHexDecodeKernels();

} // namespace vellomar
