// One probe chooses the instruction set of every kernel; VELLOMAR_ISA can
// choose a plainer one so that one machine runs every path. The kernel table
// holds, of each kernel's list, the best version the features allow.

#include "kernels/KernelTable.h"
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
    const auto sums = AvailableKernels().BlockSum;
    const auto hex = AvailableKernels().HexDecode;
    ASSERT_EQ(sums.size(), static_cast<std::size_t>(BestIsa()) + 1);
    ASSERT_EQ(hex.size(), sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
        EXPECT_STREQ(sums[i].Name, IsaName(static_cast<Isa>(i)));
        EXPECT_STREQ(hex[i].Name, IsaName(static_cast<Isa>(i)));
    }
}

// The table follows the features it is filled from, whatever this CPU has:
// the carry-less CRC kernels need AVX2 as well as their own features, and
// an instruction set held back holds back every kernel above it.
TEST(KernelTable, EachKernelTakesTheBestVersionTheFeaturesAllow) {
    struct Case {
        CpuFeatures Features;
        const char* BlockSum;
        const char* HexDecode;
        const char* Crc;
        const char* RunningSums;
    };
#ifdef __x86_64__
    constexpr CpuFeatures kAll = kCpuSse2 | kCpuAvx2 | kCpuClmul | kCpuWideClmul;
    const Case cases[] = {
        {0, "portable", "portable", "table", "portable"},
        {kCpuSse2, "sse2", "sse2", "table", "portable"},
        {kCpuSse2 | kCpuClmul | kCpuWideClmul, "sse2", "sse2", "table", "portable"},
        {kCpuSse2 | kCpuAvx2, "avx2", "avx2", "table", "avx2"},
        {kCpuSse2 | kCpuAvx2 | kCpuClmul, "avx2", "avx2", "clmul", "avx2"},
        {kCpuSse2 | kCpuAvx2 | kCpuWideClmul, "avx2", "avx2", "table", "avx2"},
        {kAll, "avx2", "avx2", "vpclmul", "avx2"},
        {kAll & FeaturesAllowedBy(Isa::Sse2), "sse2", "sse2", "table", "portable"},
        {kAll & FeaturesAllowedBy(Isa::Portable), "portable", "portable", "table", "portable"},
        {kAll & FeaturesAllowedBy(Isa::Avx2), "avx2", "avx2", "vpclmul", "avx2"},
    };
#else
    const Case cases[] = {{~CpuFeatures{0}, "portable", "portable", "table", "portable"}};
#endif
    for (const Case& c : cases) {
        const KernelTable table = FillKernelTable(c.Features);
        EXPECT_STREQ(table.BlockSum.Name, c.BlockSum) << "features " << c.Features;
        EXPECT_STREQ(table.HexDecode.Name, c.HexDecode) << "features " << c.Features;
        EXPECT_STREQ(table.Crc.Name, c.Crc) << "features " << c.Features;
        EXPECT_STREQ(table.RunningSums.Name, c.RunningSums) << "features " << c.Features;
    }
}

// Every list starts with the portable version, the oracle, and holds the
// version the process runs; unforced, that is the list's last, the best.
TEST(KernelTable, TheProcessRunsAListedVersionTheBestWhenUnforced) {
    const KernelTable& table = Kernels();
    const KernelLists& lists = AvailableKernels();
    ASSERT_FALSE(lists.BlockSum.empty() || lists.HexDecode.empty() || lists.Crc.empty() || lists.RunningSums.empty());
    EXPECT_STREQ(lists.BlockSum.front().Name, "portable");
    EXPECT_STREQ(lists.HexDecode.front().Name, "portable");
    EXPECT_STREQ(lists.Crc.front().Name, "table");
    EXPECT_STREQ(lists.RunningSums.front().Name, "portable");
    const auto position = [](const auto& list, const auto& chosen) {
        std::size_t i = 0;
        while (i < list.size() && std::string(list[i].Name) != chosen.Name) ++i;
        return i;
    };
    const std::size_t blockSum = position(lists.BlockSum, table.BlockSum);
    const std::size_t hexDecode = position(lists.HexDecode, table.HexDecode);
    const std::size_t crc = position(lists.Crc, table.Crc);
    const std::size_t runningSums = position(lists.RunningSums, table.RunningSums);
    ASSERT_LT(blockSum, lists.BlockSum.size());
    ASSERT_LT(hexDecode, lists.HexDecode.size());
    ASSERT_LT(crc, lists.Crc.size());
    ASSERT_LT(runningSums, lists.RunningSums.size());
    EXPECT_EQ(table.BlockSum.Kernel, lists.BlockSum[blockSum].Kernel);
    EXPECT_EQ(table.HexDecode.Kernel, lists.HexDecode[hexDecode].Kernel);
    EXPECT_EQ(table.Crc.Kernel, lists.Crc[crc].Kernel);
    EXPECT_EQ(table.RunningSums.Fletcher32, lists.RunningSums[runningSums].Fletcher32);
    if (DetectIsa() == BestIsa()) {
        EXPECT_EQ(blockSum + 1, lists.BlockSum.size());
        EXPECT_EQ(hexDecode + 1, lists.HexDecode.size());
        EXPECT_EQ(crc + 1, lists.Crc.size());
        EXPECT_EQ(runningSums + 1, lists.RunningSums.size());
    }
}

} // namespace
} // namespace vellomar
