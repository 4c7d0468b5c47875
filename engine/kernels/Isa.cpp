#include "vellomar/Kernels.h"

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

Isa BestIsa() {
#ifdef __x86_64__
    // Every x86-64 CPU has SSE2. The check for AVX2 also covers the
    // operating system's support for the wider registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Sse2;
#else
    return Isa::Portable;
#endif
}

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
