#pragma once

// The CRC one bit at a time, straight from its definition and independent
// of the engine's register placement and tables: the check that every fast
// kernel is measured against. Only tests and fuzz targets use it.

#include <cstddef>
#include <cstdint>

namespace vellomar {

// A register of `width` bits (1 to 64) in its usual order, top bit at bit
// width-1, fed one message bit at a time.
class CrcBitRegister {
public:
    CrcBitRegister(unsigned width, std::uint64_t poly, std::uint64_t init)
        : width_(width), mask_(width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1), poly_(poly),
          reg_(init & mask_) {}

    void FeedBit(bool bit) {
        const bool feedback = ((reg_ >> (width_ - 1)) & 1) != bit;
        reg_ = (reg_ << 1) & mask_;
        if (feedback) reg_ ^= poly_;
    }

    // The byte's bits low bit first (a reflected model) or top bit first.
    void FeedByte(std::uint8_t byte, bool lowBitFirst) {
        for (unsigned i = 0; i < 8; ++i) FeedBit(((byte >> (lowBitFirst ? i : 7 - i)) & 1) != 0);
    }

    // The low `count` bits of `value`, low bit first or top bit first.
    void FeedBits(std::uint64_t value, unsigned count, bool lowBitFirst) {
        for (unsigned i = 0; i < count; ++i) FeedBit(((value >> (lowBitFirst ? i : count - 1 - i)) & 1) != 0);
    }

    std::uint64_t Register() const { return reg_; }

    // The register as a model states its result: reversed when `reflect`.
    std::uint64_t Output(bool reflect) const {
        if (!reflect) return reg_;
        std::uint64_t out = 0;
        for (unsigned i = 0; i < width_; ++i) out |= ((reg_ >> i) & 1) << (width_ - 1 - i);
        return out;
    }

private:
    unsigned width_;
    std::uint64_t mask_;
    std::uint64_t poly_;
    std::uint64_t reg_;
};

// The CRC of `size` bytes by the model's parameters.
inline std::uint64_t CrcBitByBit(unsigned width, std::uint64_t poly, std::uint64_t init, bool refIn, bool refOut,
                                 std::uint64_t xorOut, const std::byte* data, std::size_t size) {
    CrcBitRegister reg(width, poly, init);
    for (std::size_t i = 0; i < size; ++i) reg.FeedByte(static_cast<std::uint8_t>(data[i]), refIn);
    return reg.Output(refOut) ^ xorOut;
}

} // namespace vellomar
