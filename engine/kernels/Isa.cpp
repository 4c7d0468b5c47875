/*
 * Settles which instruction set the process uses and which CPU features go with it. The CPU is
 * probed once, the best set is derived from that, and VELLOMAR_ISA may lower the choice but not
 * raise it. Both results sit in function-local statics, so the first call fixes them.
 */
#include "kernels/KernelTable.h"

#include <cstdlib>

namespace vellomar {

const char* IsaName(Isa isa) {
    switch (isa) {
    case Isa::Portable: break;
    case Isa::Sse2: return "sse2";
    case Isa::Avx2: return "avx2";
    }
    return "portable";
}

std::optional<Isa> IsaFromName(std::string_view name) {
    for (const Isa isa : {Isa::Portable, Isa::Sse2, Isa::Avx2})
        if (name == IsaName(isa)) return isa;
    return std::nullopt;
}

namespace {

CpuFeatures Probe() {
#ifdef __x86_64__
    // Every x86-64 CPU has SSE2. The checks for AVX2 and AVX-512 also cover
    // the operating system's support for the wider registers.
    __builtin_cpu_init();
    CpuFeatures features = kCpuSse2;
    if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
    if (__builtin_cpu_supports("pclmul")) features |= kCpuClmul;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq"))
        features |= kCpuWideClmul;
    return features;
#else
    return 0;
#endif
}

} // namespace

CpuFeatures ProbedCpuFeatures() {
    static const CpuFeatures features = Probe();
    return features;
}

CpuFeatures FeaturesAllowedBy(Isa isa) {
    switch (isa) {
    case Isa::Portable: return 0;
    case Isa::Sse2: return kCpuSse2;
    case Isa::Avx2: break;
    }
    // Every bit set, so avx2 also keeps the carry-less multiply features, which have no Isa of
    // their own.
    return ~CpuFeatures{0};
}

Isa BestIsa() {
    const CpuFeatures features = ProbedCpuFeatures();
    if (features & kCpuAvx2) return Isa::Avx2;
    return features & kCpuSse2 ? Isa::Sse2 : Isa::Portable;
}

// An unknown name or one above `best` is ignored: "avx2" where the best is Sse2 yields Sse2, while
// "portable" is honoured.
Isa ChooseIsa(const char* forced, Isa best) {
    if (!forced) return best;
    const std::optional<Isa> named = IsaFromName(forced);
    return named && *named <= best ? *named : best;
}

Isa DetectIsa() {
    static const Isa chosen = ChooseIsa(std::getenv("VELLOMAR_ISA"), BestIsa());
    return chosen;
}

} // namespace vellomar
