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

// Uniform blocks drive every lane to an extreme: all-ones to its largest
// value, so an accumulator that is too narrow or a fold that drops a carry
// shows; 00, 7F and 80 sit on both sides of the sign bit that the 2-byte
// kernels flip and add back.
TEST(BlockSum, UniformBlocksWrapModulo2To32) {
    constexpr std::uint32_t kBytes = 1 << 20;
    for (const std::uint32_t fill : {0x00u, 0x7Fu, 0x80u, 0xFFu}) {
        const std::vector<std::byte> bytes(kBytes, static_cast<std::byte>(fill));
        for (const auto& [name, kernel] : AvailableBlockSumKernels()) {
            EXPECT_EQ(kernel(bytes.data(), kBytes, UnitWidth::One), fill * kBytes) << name << ' ' << fill;
            EXPECT_EQ(kernel(bytes.data(), kBytes / 2, UnitWidth::Two), fill * 0x101u * (kBytes / 2)) << name << ' ' << fill;
            EXPECT_EQ(kernel(bytes.data(), kBytes / 4, UnitWidth::Four), fill * 0x01010101u * (kBytes / 4))
                << name << ' ' << fill;
        }
    }
}

} // namespace
} // namespace vellomar
