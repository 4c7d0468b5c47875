#pragma once

// The engine's own helpers for CRC registers in the placement that
// vellomar/Kernels.h describes, and the CRC versions of the kernel table.

#include "vellomar/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace vellomar {

// The low `width` bits of `value` in reverse order (width 1 to 64).
constexpr std::uint64_t ReflectBits(std::uint64_t value, unsigned width) {
    std::uint64_t result = 0;
    for (unsigned i = 0; i < width; ++i, value >>= 1) result = (result << 1) | (value & 1);
    return result;
}

// All 64 bits reversed: a reflected register in its placement becomes the
// same register unreflected, left-aligned, and back.
inline std::uint64_t Reverse64(std::uint64_t value) {
    value = ((value >> 1) & 0x5555555555555555u) | ((value & 0x5555555555555555u) << 1);
    value = ((value >> 2) & 0x3333333333333333u) | ((value & 0x3333333333333333u) << 2);
    value = ((value >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((value & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return __builtin_bswap64(value);
}

// A register value of `width` bits in its usual order (top bit = bit
// width-1) put into the placement, and taken back out.
constexpr std::uint64_t PlaceCrcRegister(std::uint64_t value, unsigned width, bool reflected) {
    return reflected ? ReflectBits(value, width) : value << (64 - width);
}
constexpr std::uint64_t CrcRegisterValue(std::uint64_t reg, unsigned width, bool reflected) {
    return reflected ? ReflectBits(reg, width) : reg >> (64 - width);
}

// Slice-by-16 over the tables: sixteen bytes a step, then eight, then one
// at a time.
std::uint64_t CrcTableKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size);

#ifdef __x86_64__
// Folds 64 bytes a step with carry-less multiplies, for any width; the
// table kernel reduces the last 128 bits and takes the bytes after them.
// Needs PCLMULQDQ and SSSE3.
std::uint64_t CrcClmulKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size);
// Folds 256 bytes a step in 512-bit registers; shorter runs go to the
// 128-bit kernel. Needs AVX-512 (F, BW, VL) and VPCLMULQDQ as well.
std::uint64_t CrcVpclmulKernel(const CrcTables& tables, std::uint64_t reg, const std::byte* data, std::size_t size);
#endif

} // namespace vellomar
