#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomar {

// Decodes `pairs` pairs of hexadecimal digits (either case) at `text` into
// `pairs` bytes at `out`, the first digit of each pair giving the high
// nibble. Returns the sum of the decoded bytes modulo 256 in the low 8 bits,
// with kHexNotADigit set as well when any of the 2 * pairs characters is not
// a hex digit (the output then means nothing).
//
// Image records are decoded a whole line at a time through one of these, so
// the vector kernels may read up to kHexSlack bytes past the last digit and
// write up to kHexSlack bytes past the last output byte; callers keep that
// much room after both.
using HexDecodeKernel = unsigned (*)(const char* text, std::size_t pairs, std::uint8_t* out);

inline constexpr unsigned kHexNotADigit = 0x100;
inline constexpr std::size_t kHexSlack = 32;

struct NamedHexDecodeKernel {
    const char* Name;
    HexDecodeKernel Kernel;
};

// Every kernel this CPU can run, portable first; tests and benchmarks check
// that each one agrees with the portable one.
std::span<const NamedHexDecodeKernel> AvailableHexDecodeKernels();

// The fastest kernel this CPU runs, chosen once.
HexDecodeKernel FastestHexDecodeKernel();

// One character at a time through a table; reads and writes nothing past
// the digits and the output.
unsigned DecodeHexPortable(const char* text, std::size_t pairs, std::uint8_t* out);

// The value of each character as a hex digit, 0xFF for any other character.
extern const std::array<std::uint8_t, 256> kHexDigitValues;

inline std::uint8_t HexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

} // namespace vellomar
