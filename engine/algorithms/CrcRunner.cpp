#include "algorithms/CrcRunner.h"

#include "kernels/Crc.h"

#include <bit>

namespace vellomar {

CrcRunner::CrcRunner(const CrcModel& model, CrcKernel kernel)
    : model_(model), tables_(model.Width, model.Poly, model.RefIn), kernel_(kernel) {
    std::uint64_t power = std::uint64_t{1} << (64 - model_.Width); // x^0
    for (int i = 0; i < 8; ++i) power = TimesX(power);
    for (auto& entry : zeroBytePowers_) {
        entry = power;
        power = MultiplyMod(power, power);
    }
}

std::uint64_t CrcRunner::Start() const { return PlaceCrcRegister(model_.Init, model_.Width, model_.RefIn); }

std::uint64_t CrcRunner::TimesX(std::uint64_t a) const {
    const std::uint64_t poly = model_.Poly << (64 - model_.Width);
    return (a >> 63) ? (a << 1) ^ poly : a << 1;
}

std::uint64_t CrcRunner::MultiplyMod(std::uint64_t a, std::uint64_t b) const {
    // Horner over b's coefficients from x^(Width-1), at bit 63, down to x^0.
    std::uint64_t product = 0;
    for (unsigned i = 0; i < model_.Width; ++i) {
        product = TimesX(product);
        if ((b >> (63 - i)) & 1) product ^= a;
    }
    return product;
}

std::uint64_t CrcRunner::Combine(std::uint64_t before, std::uint64_t after, std::uint64_t afterLength) const {
    // The register is linear in its start and the message: A's register
    // runs on through B's length in zero bytes (times x^(8 * length)), and
    // B's own contribution is added.
    std::uint64_t shifted = model_.RefIn ? Reverse64(before) : before;
    for (unsigned k = 0; afterLength != 0; ++k, afterLength >>= 1)
        if (afterLength & 1) shifted = MultiplyMod(shifted, zeroBytePowers_[k]);
    return (model_.RefIn ? Reverse64(shifted) : shifted) ^ after;
}

std::uint64_t CrcRunner::Finish(std::uint64_t reg) const {
    const std::uint64_t value = CrcRegisterValue(reg, model_.Width, model_.RefIn);
    return (model_.RefOut ? ReflectBits(value, model_.Width) : value) ^ model_.XorOut;
}

std::uint64_t CrcRunner::CheckValue() const {
    static constexpr char kCheckText[] = "123456789";
    return Compute(reinterpret_cast<const std::byte*>(kCheckText), sizeof kCheckText - 1);
}

std::uint64_t CrcRunner::ResidueValue() const {
    // The CRC goes out in the order its bits were read out of the register
    // (low bit first when RefOut), so the register meets XorOut in that
    // order and runs through Width more bits of the codeword; the rest of
    // the message cancels.
    const unsigned width = model_.Width;
    std::uint64_t reg = (model_.RefOut ? ReflectBits(model_.XorOut, width) : model_.XorOut) << (64 - width);
    for (unsigned i = 0; i < width; ++i) reg = TimesX(reg);
    const std::uint64_t value = reg >> (64 - width);
    return model_.RefOut ? ReflectBits(value, width) : value;
}

} // namespace vellomar
