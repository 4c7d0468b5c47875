// Fletcher-16, Fletcher-32 and Adler-32: published values, every kernel
// against the checksums' plain definitions, streams split anywhere, and
// slices combined.

#include "algorithms/ChecksumEngine.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <random>

namespace vellomar {
namespace {

using testing::BytesOf;
using testing::RandomBytes;

// The definitions, one unit and one modulo at a time.
std::uint64_t Fletcher16Definition(std::span<const std::byte> bytes) {
    std::uint32_t s1 = 0, s2 = 0;
    for (const std::byte b : bytes) {
        s1 = (s1 + static_cast<std::uint8_t>(b)) % 255;
        s2 = (s2 + s1) % 255;
    }
    return s2 << 8 | s1;
}

std::uint64_t Fletcher32Definition(std::span<const std::byte> bytes) {
    std::uint32_t s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t high = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
        s1 = (s1 + (static_cast<std::uint8_t>(bytes[i]) | high << 8)) % 65535;
        s2 = (s2 + s1) % 65535;
    }
    return std::uint64_t{s2} << 16 | s1;
}

std::uint64_t Adler32Definition(std::span<const std::byte> bytes) {
    std::uint32_t s1 = 1, s2 = 0;
    for (const std::byte b : bytes) {
        s1 = (s1 + static_cast<std::uint8_t>(b)) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return std::uint64_t{s2} << 16 | s1;
}

struct Family {
    Algorithm Algo;
    std::uint64_t (*Definition)(std::span<const std::byte>);
    RunningSumsKernel NamedRunningSumsKernels::*Kernel;
    std::uint32_t Start1;
};

const Family kFamilies[] = {
    {AlgorithmOf<Fletcher16>(), Fletcher16Definition, &NamedRunningSumsKernels::Fletcher16, 0},
    {AlgorithmOf<Fletcher32>(), Fletcher32Definition, &NamedRunningSumsKernels::Fletcher32, 0},
    {AlgorithmOf<Adler32>(), Adler32Definition, &NamedRunningSumsKernels::Adler32, 1},
};

std::string NameOf(const Family& family) { return AlgorithmName(family.Algo); }

TEST(RunningSums, PublishedValues) {
    struct Case {
        Algorithm Algo;
        const char* Text;
        std::uint64_t Value;
    };
    const Case cases[] = {
        {AlgorithmOf<Fletcher16>(), "abcde", 0xC8F0},       {AlgorithmOf<Fletcher16>(), "abcdef", 0x2057},
        {AlgorithmOf<Fletcher16>(), "abcdefgh", 0x0627},    {AlgorithmOf<Fletcher32>(), "abcde", 0xF04FC729},
        {AlgorithmOf<Fletcher32>(), "abcdef", 0x56502D2A},  {AlgorithmOf<Fletcher32>(), "abcdefgh", 0xEBE19591},
        {AlgorithmOf<Adler32>(), "Wikipedia", 0x11E60398},  {AlgorithmOf<Adler32>(), "", 0x00000001},
        {AlgorithmOf<Fletcher16>(), "", 0},                 {AlgorithmOf<Fletcher32>(), "", 0},
    };
    for (const Case& c : cases) {
        const ChecksumEngine engine(c.Algo);
        EXPECT_EQ(engine.Compute(BytesOf(c.Text)), c.Value) << AlgorithmName(engine.Which()) << " of " << c.Text;
    }
}

// Each kernel adds a run of units to sums already under way exactly as the
// definition does: random bytes at every misalignment and many lengths, and
// all-FF runs of several megabytes, which push every accumulator to its
// largest values and cross the chunks between modulo steps.
TEST(RunningSums, EveryKernelAgreesWithTheDefinition) {
    const std::vector<std::byte> random = RandomBytes(5000, 21);
    const std::vector<std::byte> ones((std::size_t{3} << 20) + 70, std::byte{0xFF});
    for (const Family& family : kFamilies) {
        for (const auto& kernels : AvailableKernels().RunningSums) {
            const RunningSumsKernel kernel = kernels.*family.Kernel;
            const auto run = [&](std::span<const std::byte> bytes) {
                RunningSums sums{family.Start1, 0, 0};
                kernel(sums, bytes.data(), bytes.size());
                return std::uint64_t{sums.Sum2} << (family.Algo == AlgorithmOf<Fletcher16>() ? 8 : 16) | sums.Sum1;
            };
            for (std::size_t length = 0; length <= 600; length += 2) {
                const auto bytes = std::span(random).subspan(length % 33, length);
                ASSERT_EQ(run(bytes), family.Definition(bytes)) << NameOf(family) << " " << kernels.Name << " length " << length;
            }
            for (const std::size_t length : {4096, 4098, 5000 - 40})
                EXPECT_EQ(run(std::span(random).first(length)), family.Definition(std::span(random).first(length)))
                    << NameOf(family) << " " << kernels.Name << " length " << length;
            EXPECT_EQ(run(ones), family.Definition(ones)) << NameOf(family) << " " << kernels.Name << " all FF";
        }
    }
}

// Fletcher-32 tracks the high bytes of its words on its own; every kernel
// counts them the same.
TEST(RunningSums, Fletcher32KernelsCountHighBytes) {
    const std::vector<std::byte> bytes = RandomBytes(10000, 3);
    std::uint32_t high = 0;
    for (std::size_t i = 1; i < bytes.size(); i += 2) high = (high + static_cast<std::uint8_t>(bytes[i])) % 65535;
    for (const auto& kernels : AvailableKernels().RunningSums) {
        RunningSums sums;
        kernels.Fletcher32(sums, bytes.data(), bytes.size());
        EXPECT_EQ(sums.HighBytes, high) << kernels.Name;
    }
}

// A stream fed in pieces cut anywhere (an odd cut splits a Fletcher-32
// word between two updates) gives the value of the whole.
TEST(RunningSums, StreamsSplitAnywhere) {
    std::mt19937_64 random(12);
    const std::vector<std::byte> bytes = RandomBytes(3000, 13);
    for (const Family& family : kFamilies) {
        const ChecksumEngine engine(family.Algo);
        const std::uint64_t whole = family.Definition(bytes);
        for (int trial = 0; trial < 50; ++trial) {
            ChecksumState state = engine.Start();
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t piece = std::min<std::size_t>(random() % (trial < 25 ? 4 : 400), bytes.size() - at);
                engine.Update(state, std::span(bytes).subspan(at, piece));
                at += piece;
            }
            ASSERT_EQ(engine.Finish(state), whole) << NameOf(family) << " trial " << trial;
        }
    }
}

// Slices each run from StartZero and combined in order give the value of
// the whole, for cuts at random points, odd and even; for Fletcher-32 an
// odd cut splits a word between two slices.
TEST(RunningSums, SlicesAtRandomPointsCombineToTheWhole) {
    std::mt19937_64 random(14);
    const std::vector<std::byte> bytes = RandomBytes(3001, 15);
    for (const Family& family : kFamilies) {
        const ChecksumEngine engine(family.Algo);
        for (int trial = 0; trial < 100; ++trial) {
            const std::size_t size = trial < 50 ? random() % 12 : bytes.size() - random() % 2;
            const auto range = std::span(bytes).first(size);
            std::vector<std::size_t> cuts = {0, size};
            for (int i = 0; i < trial % 4 + 1; ++i) cuts.push_back(random() % (size + 1));
            std::sort(cuts.begin(), cuts.end());
            ChecksumState state = engine.Start();
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
                ChecksumState slice = engine.StartZero();
                engine.Update(slice, range.subspan(cuts[i], cuts[i + 1] - cuts[i]));
                state = engine.Combine(state, slice);
            }
            ASSERT_EQ(engine.Finish(state), family.Definition(range)) << NameOf(family) << " trial " << trial;
        }
    }
}

// Slices of all-FF bytes hold sums at the top of each modulus, where a
// combine that lets a product or a difference wrap would show; odd lengths
// put Fletcher-32's words out of step.
TEST(RunningSums, CombineOfExtremeSlices) {
    const std::vector<std::byte> ones(200001, std::byte{0xFF});
    for (const Family& family : kFamilies) {
        const ChecksumEngine engine(family.Algo);
        for (const std::size_t cut : {1, 2, 65535, 65536, 131071, 200000}) {
            ChecksumState head = engine.Start();
            engine.Update(head, std::span(ones).first(cut));
            ChecksumState tail = engine.StartZero();
            engine.Update(tail, std::span(ones).subspan(cut));
            EXPECT_EQ(engine.Finish(engine.Combine(head, tail)), family.Definition(ones)) << NameOf(family) << " cut " << cut;
        }
    }
}

TEST(ChecksumEngine, TheAdditiveSumIsLeftToThePass) {
    EXPECT_THROW(ChecksumEngine(Algorithm{}), std::invalid_argument);
    CrcModel tooWide;
    tooWide.Width = 65;
    tooWide.Poly = 1;
    EXPECT_THROW(ChecksumEngine(AlgorithmFromModel(tooWide)), std::invalid_argument);
}

} // namespace
} // namespace vellomar
