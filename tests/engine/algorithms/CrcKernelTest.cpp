// The fast CRC kernels against the bit-at-a-time definition on random
// models and data, and the combining of slices.

#include "algorithms/CrcRunner.h"
#include "kernels/Crc.h"
#include "kernels/CrcReference.h"
#include "algorithms/ChecksumEngine.h"
#include "vellomar/Kernels.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vellomar {
namespace {

using testing::RandomBytes;

// Widths across every class: below a byte, byte multiples, odd widths
// just below them, and the full 64 bits.
constexpr unsigned kWidths[] = {1, 3, 5, 7, 8, 12, 16, 17, 24, 31, 32, 33, 40, 63, 64};

// A model of this width with random parameters; the polynomial's lowest
// bit set, as in every useful CRC, and its top bit set half the time.
CrcModel RandomModel(unsigned width, bool refIn, std::mt19937_64& random) {
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    CrcModel model;
    model.Width = width;
    model.Poly = (random() & mask) | 1;
    model.Init = random() & mask;
    model.RefIn = refIn;
    model.RefOut = (random() & 1) != 0;
    model.XorOut = random() & mask;
    return model;
}

std::string Describe(const CrcModel& model) { return ModelLine(model); }

// Every kernel gives the definition's CRC for every width class, reflected
// or not, at each start misalignment and every length up to 300 bytes
// (across the eight-byte steps, the fold width, and their tails).
TEST(CrcKernels, EveryKernelAgreesWithTheDefinition) {
    std::mt19937_64 random(31);
    const std::vector<std::byte> bytes = RandomBytes(300 + 64, 5);
    ASSERT_FALSE(AvailableKernels().Crc.empty());
    for (const unsigned width : kWidths) {
        for (const bool refIn : {false, true}) {
            const CrcModel model = RandomModel(width, refIn, random);
            for (const auto& [name, kernel] : AvailableKernels().Crc) {
                const CrcRunner runner(model, kernel);
                for (std::size_t length = 0; length <= 300; ++length) {
                    const std::byte* data = bytes.data() + length % 61;
                    ASSERT_EQ(runner.Compute(data, length),
                              CrcBitByBit(model.Width, model.Poly, model.Init, model.RefIn, model.RefOut,
                                          model.XorOut, data, length))
                        << name << ": " << Describe(model) << " length " << length << " misalign " << length % 61;
                }
            }
        }
    }
}

// The kernels a process uses follow DetectIsa(): below AVX2 (as under
// VELLOMAR_ISA=portable or sse2, which the suffixed runs of these tests set)
// the tables and the portable sums, so that every path runs here.
TEST(CrcKernels, TheChosenKernelsFollowTheInstructionSet) {
    const bool vector = DetectIsa() >= Isa::Avx2;
    EXPECT_EQ(std::string(Kernels().RunningSums.Name), vector ? "avx2" : "portable");
    if (!vector) {
        EXPECT_EQ(Kernels().Crc.Kernel, CrcTableKernel);
    }
    bool listed = false;
    for (const auto& [name, kernel] : AvailableKernels().Crc) listed |= kernel == Kernels().Crc.Kernel;
    EXPECT_TRUE(listed);
}

// Longer runs, where the vector kernels spend their time, agree with the
// table kernel on the catalogue's common models and random ones.
TEST(CrcKernels, LongRunsAgreeAcrossKernels) {
    std::mt19937_64 random(77);
    const std::vector<std::byte> bytes = RandomBytes(20000, 6);
    std::vector<CrcModel> models;
    for (const char* name : {"CRC-32/ISO-HDLC", "CRC-32/MPEG-2", "CRC-16/MODBUS", "CRC-8/SMBUS", "CRC-64/XZ",
                             "CRC-64/ECMA-182", "CRC-3/GSM", "CRC-5/USB"})
        models.push_back(*FindCrcModel(name));
    for (const unsigned width : kWidths) models.push_back(RandomModel(width, (random() & 1) != 0, random));
    for (const CrcModel& model : models) {
        const CrcRunner table(model, CrcTableKernel);
        const std::uint64_t expected = table.Compute(bytes.data(), bytes.size());
        EXPECT_EQ(expected, CrcBitByBit(model.Width, model.Poly, model.Init, model.RefIn, model.RefOut, model.XorOut,
                                        bytes.data(), bytes.size()))
            << Describe(model);
        for (const auto& [name, kernel] : AvailableKernels().Crc) {
            for (const std::size_t start : {0, 1, 7, 13}) {
                const std::size_t size = bytes.size() - start - (start * 3 % 17);
                EXPECT_EQ(CrcRunner(model, kernel).Compute(bytes.data() + start, size),
                          CrcRunner(model, CrcTableKernel).Compute(bytes.data() + start, size))
                    << name << ": " << Describe(model) << " start " << start;
            }
            // Every tail after the widest kernel's 256-byte steps: 64-byte
            // registers, 16-byte lanes and single bytes.
            const CrcRunner runner(model, kernel);
            for (std::size_t size = 500; size <= 1100; ++size)
                ASSERT_EQ(runner.Compute(bytes.data() + size % 5, size), table.Compute(bytes.data() + size % 5, size))
                    << name << ": " << Describe(model) << " size " << size;
        }
    }
}

// A range cut into slices at random points, each slice run from zero and
// the slices combined in order, gives the CRC of the whole range; so does
// a range cut into empty slices and one-byte slices.
TEST(CrcCombine, SlicesAtRandomPointsCombineToTheWhole) {
    std::mt19937_64 random(8);
    const std::vector<std::byte> bytes = RandomBytes(2000, 9);
    for (const unsigned width : kWidths) {
        for (const bool refIn : {false, true}) {
            const ChecksumEngine engine(AlgorithmFromModel(RandomModel(width, refIn, random)));
            const std::uint64_t whole = engine.Compute(bytes);
            for (int trial = 0; trial < 20; ++trial) {
                std::vector<std::size_t> cuts = {0, bytes.size()};
                for (int i = 0; i < trial % 5 + 1; ++i) cuts.push_back(random() % (bytes.size() + 1));
                std::sort(cuts.begin(), cuts.end());
                ChecksumState state = engine.Start();
                for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
                    ChecksumState slice = engine.StartZero();
                    engine.Update(slice, std::span(bytes).subspan(cuts[i], cuts[i + 1] - cuts[i]));
                    state = engine.Combine(state, slice);
                }
                ASSERT_EQ(engine.Finish(state), whole) << AlgorithmName(engine.Which()) << " trial " << trial;
            }
        }
    }
}

// Combining runs A's register through B's length in zero bytes by
// repeated squaring; long lengths use many of those powers at once. A slice
// of a million and more zero bytes must combine to what running through
// them gives.
TEST(CrcCombine, LongSlicesCombineExactly) {
    const std::vector<std::byte> zeros((std::size_t{1} << 20) + 12345);
    const std::vector<std::byte> head = RandomBytes(100, 4);
    for (const char* name : {"CRC-32/ISO-HDLC", "CRC-64/ECMA-182", "CRC-5/USB", "CRC-16/GENIBUS", "CRC-40/GSM"}) {
        const ChecksumEngine engine(*FindAlgorithm(name));
        ChecksumState direct = engine.Start();
        engine.Update(direct, head);
        ChecksumState before = direct;
        engine.Update(direct, zeros);
        ChecksumState after = engine.StartZero();
        engine.Update(after, zeros);
        EXPECT_EQ(engine.Combine(before, after), direct) << name;
    }
}

} // namespace
} // namespace vellomar
