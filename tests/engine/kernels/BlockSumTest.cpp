#include "kernels/BlockSum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vellomar {
namespace {

constexpr UnitWidth kWidths[] = {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight};
constexpr ByteOrder kOrders[] = {ByteOrder::Little, ByteOrder::Big};

// Every kernel on this CPU must give the portable loop's sum for every
// width and order, at every misalignment, for lengths around each vector
// size.
TEST(BlockSum, EveryKernelAgreesWithThePortableLoop) {
    std::mt19937 random(12345);
    std::vector<std::byte> bytes(8192 + 64);
    for (auto& b : bytes) b = static_cast<std::byte>(random());

    ASSERT_FALSE(AvailableKernels().BlockSum.empty());
    for (const auto& [name, kernel] : AvailableKernels().BlockSum) {
        for (UnitWidth width : kWidths) {
            for (ByteOrder order : kOrders) {
                for (std::size_t misalign = 0; misalign < 8; ++misalign) {
                    for (std::size_t units : {0, 1, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 129, 1000}) {
                        const std::byte* data = bytes.data() + misalign;
                        ASSERT_EQ(kernel(data, units, width, order), SumUnitsPortable(data, units, width, order))
                            << name << " width " << UnitBytes(width) << " big " << (order == ByteOrder::Big)
                            << " misalign " << misalign << " units " << units;
                    }
                }
            }
        }
    }
}

// The portable loop itself, on units whose value is known by construction.
TEST(BlockSum, PortableLoopReadsEachOrder) {
    const std::byte bytes[] = {std::byte{0x01}, std::byte{0x02}, std::byte{0x03}, std::byte{0x04},
                               std::byte{0x05}, std::byte{0x06}, std::byte{0x07}, std::byte{0x08}};
    EXPECT_EQ(SumUnitsPortable(bytes, 4, UnitWidth::Two, ByteOrder::Little), 0x0201u + 0x0403u + 0x0605u + 0x0807u);
    EXPECT_EQ(SumUnitsPortable(bytes, 4, UnitWidth::Two, ByteOrder::Big), 0x0102u + 0x0304u + 0x0506u + 0x0708u);
    EXPECT_EQ(SumUnitsPortable(bytes, 2, UnitWidth::Four, ByteOrder::Big), 0x01020304u + 0x05060708u);
    EXPECT_EQ(SumUnitsPortable(bytes, 1, UnitWidth::Eight, ByteOrder::Little), 0x0807060504030201u);
    EXPECT_EQ(SumUnitsPortable(bytes, 1, UnitWidth::Eight, ByteOrder::Big), 0x0102030405060708u);
    EXPECT_EQ(LoadUnit(bytes + 1, UnitWidth::Four, ByteOrder::Big), 0x02030405u);
    EXPECT_EQ(LoadUnit(bytes + 1, UnitWidth::Four, ByteOrder::Little), 0x05040302u);
}

// Uniform blocks drive every lane to an extreme: all-ones to its largest
// value, so an accumulator that is too narrow or a fold that drops a carry
// shows; 00, 7F and 80 sit on both sides of the sign bit that the 2-byte
// kernels flip and add back. A megabyte is more 2-byte units than one
// chunk of the 2-byte kernels holds, so their folds are crossed too. The
// sums are exact in 64 bits: uniform units look the same in either order.
TEST(BlockSum, UniformBlocksSumExactlyIn64Bits) {
    constexpr std::uint64_t kBytes = 1 << 20;
    for (const std::uint64_t fill : {0x00u, 0x7Fu, 0x80u, 0xFFu}) {
        const std::vector<std::byte> bytes(kBytes, static_cast<std::byte>(fill));
        for (const auto& [name, kernel] : AvailableKernels().BlockSum) {
            for (ByteOrder order : kOrders) {
                EXPECT_EQ(kernel(bytes.data(), kBytes, UnitWidth::One, order), fill * kBytes) << name << ' ' << fill;
                EXPECT_EQ(kernel(bytes.data(), kBytes / 2, UnitWidth::Two, order), fill * 0x101u * (kBytes / 2))
                    << name << ' ' << fill;
                EXPECT_EQ(kernel(bytes.data(), kBytes / 4, UnitWidth::Four, order), fill * 0x01010101u * (kBytes / 4))
                    << name << ' ' << fill;
                EXPECT_EQ(kernel(bytes.data(), kBytes / 8, UnitWidth::Eight, order),
                          fill * 0x0101010101010101u * (kBytes / 8))
                    << name << ' ' << fill;
            }
        }
    }
}

} // namespace
} // namespace vellomar
