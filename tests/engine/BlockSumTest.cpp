#include "BlockSum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vellomar {
namespace {

// Every kernel on this CPU must give the portable loop's sum for every
// width, at every misalignment, for lengths around each vector size.
TEST(BlockSum, EveryKernelAgreesWithThePortableLoop) {
    std::mt19937 random(12345);
    std::vector<std::byte> bytes(4096 + 64);
    for (auto& b : bytes) b = static_cast<std::byte>(random());

    ASSERT_FALSE(AvailableBlockSumKernels().empty());
    for (const auto& [name, kernel] : AvailableBlockSumKernels()) {
        for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four}) {
            for (std::size_t misalign = 0; misalign < 8; ++misalign) {
                for (std::size_t units : {0, 1, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 129, 1000}) {
                    const std::byte* data = bytes.data() + misalign;
                    ASSERT_EQ(kernel(data, units, width), SumUnitsPortable(data, units, width))
                        << name << " width " << UnitBytes(width) << " misalign " << misalign << " units " << units;
                }
            }
        }
    }
}

// All-ones input drives every lane to its largest value, so an accumulator
// that is too narrow, or a fold that drops a carry, shows here.
TEST(BlockSum, LargeBlocksOfFFWrapModulo2To32) {
    const std::vector<std::byte> bytes(1 << 20, std::byte{0xFF});
    for (const auto& [name, kernel] : AvailableBlockSumKernels()) {
        EXPECT_EQ(kernel(bytes.data(), bytes.size(), UnitWidth::One), 0xFFu * (1u << 20)) << name;
        EXPECT_EQ(kernel(bytes.data(), bytes.size() / 2, UnitWidth::Two), 0xFFFFu * (1u << 19)) << name;
        EXPECT_EQ(kernel(bytes.data(), bytes.size() / 4, UnitWidth::Four), 0xFFFFFFFFu * (1u << 18)) << name;
    }
}

} // namespace
} // namespace vellomar
