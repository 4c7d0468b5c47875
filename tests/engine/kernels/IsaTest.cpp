// One probe chooses the instruction set of every kernel; VELLOMAR_ISA can
// choose a plainer one so that one machine runs every path.

#include "vellomar/Kernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vellomar {
namespace {

TEST(Isa, TheVariableChoosesOnlyWhatThisMachineRuns) {
    struct Case {
        const char* Forced;
        Isa Best;
        Isa Chosen;
    };
    const Case cases[] = {
        {nullptr, Isa::Avx2, Isa::Avx2},        {"sse2", Isa::Avx2, Isa::Sse2},
        {"portable", Isa::Avx2, Isa::Portable}, {"avx2", Isa::Sse2, Isa::Sse2},
        {"sse2", Isa::Portable, Isa::Portable}, {"AVX2", Isa::Avx2, Isa::Avx2},
        {"", Isa::Sse2, Isa::Sse2},             {"neon", Isa::Avx2, Isa::Avx2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseIsa(c.Forced, c.Best), c.Chosen) << (c.Forced ? c.Forced : "(unset)") << " over " << IsaName(c.Best);
}

TEST(Isa, NamesReadBack) {
    for (const Isa isa : {Isa::Portable, Isa::Sse2, Isa::Avx2}) EXPECT_EQ(IsaFromName(IsaName(isa)), isa);
    EXPECT_FALSE(IsaFromName("sse"));
}

// Under a forced path (CI runs the engine's tests once per path) the kernels
// really run that path, so that a typo cannot run the same path twice.
TEST(Isa, TheProcessRunsThePathChosen) {
    const char* forced = std::getenv("VELLOMAR_ISA");
    EXPECT_EQ(DetectIsa(), ChooseIsa(forced, BestIsa()));
    if (forced) {
        ASSERT_TRUE(IsaFromName(forced)) << "VELLOMAR_ISA=" << forced << " names no instruction set";
        if (*IsaFromName(forced) <= BestIsa()) {
            EXPECT_STREQ(IsaName(DetectIsa()), forced);
        }
    }
}

TEST(Isa, EveryKernelListRunsFromPortableToTheBest) {
    const auto sums = AvailableBlockSumKernels();
    const auto hex = AvailableHexDecodeKernels();
    ASSERT_EQ(sums.size(), static_cast<std::size_t>(BestIsa()) + 1);
    ASSERT_EQ(hex.size(), sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
        EXPECT_STREQ(sums[i].Name, IsaName(static_cast<Isa>(i)));
        EXPECT_STREQ(hex[i].Name, IsaName(static_cast<Isa>(i)));
    }
}

} // namespace
} // namespace vellomar
