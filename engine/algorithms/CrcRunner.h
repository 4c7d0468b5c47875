#pragma once

// A CRC model put to work: its tables, a kernel, and the arithmetic modulo
// its polynomial that lets slices be combined.

#include "vellomar/Kernels.h"
#include "vellomar/CrcModel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellomar {

class CrcRunner {
public:
    // The model's width must be 1 to 64 and its numbers fit in it.
    explicit CrcRunner(const CrcModel& model, CrcKernel kernel = Kernels().Crc.Kernel);

    const CrcModel& Model() const { return model_; }

    // The register (in the kernels' placement) before the first byte.
    std::uint64_t Start() const;
    std::uint64_t Update(std::uint64_t reg, const std::byte* data, std::size_t size) const {
        return kernel_(tables_, reg, data, size);
    }
    // The register after A followed by B, from the register after A and the
    // register after B started from zero, B being `afterLength` bytes.
    std::uint64_t Combine(std::uint64_t before, std::uint64_t after, std::uint64_t afterLength) const;
    // RefOut and XorOut applied.
    std::uint64_t Finish(std::uint64_t reg) const;

    std::uint64_t Compute(const std::byte* data, std::size_t size) const { return Finish(Update(Start(), data, size)); }

    // The CRC of "123456789", and the residue: the register after a message
    // followed by its CRC, before the final XOR. Whatever the message, that
    // register is XorOut (as sent) times x^Width modulo the polynomial.
    std::uint64_t CheckValue() const;
    std::uint64_t ResidueValue() const;

private:
    // Polynomials of degree below Width in the unreflected placement
    // (left-aligned): times x, and times each other, modulo the generator.
    std::uint64_t TimesX(std::uint64_t a) const;
    std::uint64_t MultiplyMod(std::uint64_t a, std::uint64_t b) const;

    CrcModel model_;
    CrcTables tables_;
    CrcKernel kernel_;
    // x^(8 * 2^k) modulo the generator: 2^k zero bytes, for k = 0..63.
    std::array<std::uint64_t, 64> zeroBytePowers_{};
};

} // namespace vellomar
