#include "kernels/KernelTable.h"

#include "kernels/BlockSum.h"
#include "kernels/Crc.h"
#include "kernels/HexDecode.h"
#include "kernels/RunningSums.h"

#include <array>
#include <cstddef>

namespace vellomar {

namespace {

// A version of a kernel and the CPU features it needs.
template <class Named>
struct Version {
    CpuFeatures Needs;
    Named Kernel;
};

// Each kernel's versions in rising order of instruction set, the portable
// one first, needing nothing. The vector versions are built on x86-64 only.
constexpr Version<NamedBlockSumKernel> kBlockSums[] = {
    {0, {"portable", SumUnitsPortable}},
#ifdef __x86_64__
    {kCpuSse2, {"sse2", SumUnitsSse2}},
    {kCpuSse2 | kCpuAvx2, {"avx2", SumUnitsAvx2}},
#endif
};

constexpr Version<NamedHexDecodeKernel> kHexDecoders[] = {
    {0, {"portable", DecodeHexPortable}},
#ifdef __x86_64__
    {kCpuSse2, {"sse2", DecodeHexSse2}},
    {kCpuSse2 | kCpuAvx2, {"avx2", DecodeHexAvx2}},
#endif
};

constexpr Version<NamedCrcKernel> kCrcs[] = {
    {0, {"table", CrcTableKernel}},
#ifdef __x86_64__
    {kCpuSse2 | kCpuAvx2 | kCpuClmul, {"clmul", CrcClmulKernel}},
    {kCpuSse2 | kCpuAvx2 | kCpuClmul | kCpuWideClmul, {"vpclmul", CrcVpclmulKernel}},
#endif
};

// There is no SSE2 version: the AVX2 one relies on pmaddubsw, and the
// portable loops are vectorized by the compiler for the SSE2 baseline
// already.
constexpr Version<NamedRunningSumsKernels> kRunningSums[] = {
    {0, {"portable", Fletcher16Portable, Fletcher32Portable, Adler32Portable}},
#ifdef __x86_64__
    {kCpuSse2 | kCpuAvx2, {"avx2", Fletcher16Avx2, Fletcher32Avx2, Adler32Avx2}},
#endif
};

constexpr bool Meets(CpuFeatures features, CpuFeatures needs) { return (features & needs) == needs; }

// Walks the list in rising order, so the best version `features` runs wins;
// the portable one needs nothing and always fits.
template <class Named, std::size_t N>
Named Best(const Version<Named> (&versions)[N], CpuFeatures features) {
    Named best = versions[0].Kernel;
    for (const Version<Named>& version : versions)
        if (Meets(features, version.Needs)) best = version.Kernel;
    return best;
}

// The versions of one list that `features` runs, in the list's order.
template <class Named, std::size_t N>
class Runnable {
public:
    Runnable(const Version<Named> (&versions)[N], CpuFeatures features) {
        for (const Version<Named>& version : versions)
            if (Meets(features, version.Needs)) kept_[count_++] = version.Kernel;
    }
    std::span<const Named> Span() const { return {kept_.data(), count_}; }

private:
    std::array<Named, N> kept_{};
    std::size_t count_ = 0;
};

template <class Named, std::size_t N>
Runnable(const Version<Named> (&)[N], CpuFeatures) -> Runnable<Named, N>;

} // namespace

KernelTable FillKernelTable(CpuFeatures features) {
    return {Best(kBlockSums, features), Best(kHexDecoders, features), Best(kCrcs, features),
            Best(kRunningSums, features)};
}

const KernelTable& Kernels() {
    static const KernelTable table = FillKernelTable(ProbedCpuFeatures() & FeaturesAllowedBy(DetectIsa()));
    return table;
}

const KernelLists& AvailableKernels() {
    static const CpuFeatures features = ProbedCpuFeatures();
    static const Runnable blockSums(kBlockSums, features);
    static const Runnable hexDecoders(kHexDecoders, features);
    static const Runnable crcs(kCrcs, features);
    static const Runnable runningSums(kRunningSums, features);
    static const KernelLists lists{blockSums.Span(), hexDecoders.Span(), crcs.Span(), runningSums.Span()};
    return lists;
}

} // namespace vellomar
