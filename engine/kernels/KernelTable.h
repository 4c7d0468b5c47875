#pragma once

// What the kernel table is filled from: the CPU features a kernel version
// may need, found by the one probe, and the rule that picks a version.

#include "vellomar/Kernels.h"

namespace vellomar {

// One bit per feature, in rising order: forcing a plainer instruction set
// takes away its bits above that set. The carry-less multiplies rank above
// AVX2, so VELLOMAR_ISA=sse2 or portable runs the CRC tables.
using CpuFeatures = unsigned;
inline constexpr CpuFeatures kCpuSse2 = 1u << 0;
inline constexpr CpuFeatures kCpuAvx2 = 1u << 1;
// PCLMULQDQ (the 128-bit CRC fold; it needs SSSE3 too, which every AVX2
// CPU has).
inline constexpr CpuFeatures kCpuClmul = 1u << 2;
// AVX-512 F, BW and VL with VPCLMULQDQ (the 512-bit CRC fold).
inline constexpr CpuFeatures kCpuWideClmul = 1u << 3;

// What this CPU and operating system provide, probed once.
CpuFeatures ProbedCpuFeatures();

// The features a process held to `isa` may use: none for portable, SSE2
// for sse2, all for avx2.
CpuFeatures FeaturesAllowedBy(Isa isa);

// The table for a CPU with `features`: of each kernel's list, the last
// version whose needs `features` meets. Kernels() is this for the probed
// features that DetectIsa() allows.
KernelTable FillKernelTable(CpuFeatures features);

} // namespace vellomar
