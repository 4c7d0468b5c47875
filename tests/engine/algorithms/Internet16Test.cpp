// The Internet checksum (internet-16, RFC 1071) against an implementation
// of the RFC written in Python, on random data of odd and even lengths:
// whole, cut at every point and combined, and through the single and the
// parallel pass over ranges that start and end at odd offsets.

#include "algorithms/ChecksumEngine.h"
#include "pass/PassInternal.h"
#include "vellomar/ChecksumPass.h"

#include "MemorySource.h"
#include "RandomBytes.h"
#include "SpawnProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace vellomar {
namespace {

using testing::MemorySource;
using testing::RandomBytes;
using testing::TempDir;

// RFC 1071, plainly: big-endian words, an odd last byte padded with a zero
// low byte, carries folded back in, the sum complemented. Prints the value
// of data[start:start + length] for each START:LENGTH argument, in hex.
constexpr const char* kOracle = R"(import sys
data = open(sys.argv[1], 'rb').read()
def rfc1071(b):
    if len(b) % 2:
        b += b'\0'
    s = 0
    for i in range(0, len(b), 2):
        s += b[i] << 8 | b[i + 1]
    while s >> 16:
        s = (s & 0xffff) + (s >> 16)
    return ~s & 0xffff
for arg in sys.argv[2:]:
    start, length = (int(x) for x in arg.split(':'))
    print('%04X' % rfc1071(data[start:start + length]))
)";

struct Slice {
    std::uint64_t Start, Length;
};

// The oracle's values for each slice of `data`.
std::vector<std::uint64_t> Oracle(const std::vector<std::byte>& data, const std::vector<Slice>& slices) {
    TempDir dir;
    std::vector<std::string> argv = {"python3", "-c", kOracle, dir.Write("data.bin", data)};
    for (const Slice& s : slices) argv.push_back(std::to_string(s.Start) + ":" + std::to_string(s.Length));
    const testing::Outcome python = testing::Spawn(dir, {argv});
    EXPECT_EQ(python.code, 0) << python;
    std::vector<std::uint64_t> values;
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);) values.push_back(std::stoull(line, nullptr, 16));
    EXPECT_EQ(values.size(), slices.size());
    values.resize(slices.size());
    return values;
}

const Algorithm& Internet() {
    static const Algorithm algorithm = *FindAlgorithm("internet-16");
    return algorithm;
}

// The RFC's own example: the words 0001 F203 F4F5 F6F7 sum to DDF2, and the
// checksum is its complement.
TEST(Internet16, TheRfcExample) {
    const ChecksumEngine engine(Internet());
    const std::vector<std::byte> bytes = {std::byte{0x00}, std::byte{0x01}, std::byte{0xF2}, std::byte{0x03},
                                          std::byte{0xF4}, std::byte{0xF5}, std::byte{0xF6}, std::byte{0xF7}};
    EXPECT_EQ(engine.Compute(bytes), 0x220Du);
    EXPECT_EQ(*FindAlgorithm("RFC1071"), Internet());
    EXPECT_EQ(ValueDigits(Internet()), 4);
}

TEST(Internet16, AgreesWithPythonWholeAndCombinedAtEveryCut) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 is a program of the host, out of reach of a Windows test";
#endif
    // Random bytes, all-FF bytes (the sum lands on FFFF, ones' complement
    // minus zero) and all-zero bytes (the sum stays 0).
    std::vector<std::byte> data = RandomBytes(3000, 31);
    data.insert(data.end(), 1001, std::byte{0xFF});
    data.insert(data.end(), 64, std::byte{0});
    std::vector<Slice> slices;
    for (std::uint64_t length = 0; length <= 70; ++length) slices.push_back({length % 3, length});
    slices.push_back({0, 3000});
    slices.push_back({1, 2999});
    slices.push_back({3000, 1001});
    slices.push_back({3001, 1000});
    slices.push_back({4001, 64});
    slices.push_back({4001, 63});
    slices.push_back({0, data.size()});
    const std::vector<std::uint64_t> expected = Oracle(data, slices);

    const ChecksumEngine engine(Internet());
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const auto bytes = std::span(data).subspan(slices[i].Start, slices[i].Length);
        EXPECT_EQ(engine.Compute(bytes), expected[i]) << slices[i].Start << "+" << slices[i].Length;
    }

    // Two slices, cut at every point of odd and even lengths: an odd first
    // slice puts the second one's bytes in the other half of each word.
    for (const std::size_t which : {slices.size() - 7, slices.size() - 6, slices.size() - 5}) {
        const auto whole = std::span(data).subspan(slices[which].Start, slices[which].Length);
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            ChecksumState head = engine.Start();
            engine.Update(head, whole.first(cut));
            ChecksumState tail = engine.StartZero();
            engine.Update(tail, whole.subspan(cut));
            ASSERT_EQ(engine.Finish(engine.Combine(head, tail)), expected[which]) << "cut " << cut;
        }
    }
    // Many slices of random lengths, and a stream fed in pieces of any size.
    std::mt19937_64 random(32);
    const auto all = std::span(data);
    for (int trial = 0; trial < 200; ++trial) {
        ChecksumState combined = engine.Start(), streamed = engine.Start();
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t piece = std::min<std::size_t>(random() % (trial % 2 ? 9 : 700), all.size() - at);
            ChecksumState slice = engine.StartZero();
            engine.Update(slice, all.subspan(at, piece));
            combined = engine.Combine(combined, slice);
            engine.Update(streamed, all.subspan(at, piece));
            at += piece;
        }
        ASSERT_EQ(engine.Finish(combined), expected.back()) << "trial " << trial;
        ASSERT_EQ(engine.Finish(streamed), expected.back()) << "trial " << trial;
    }
}

// The single and the parallel pass over ranges that start and end at odd
// offsets give the oracle's value of the bytes of the range.
TEST(Internet16, PassesAgreeWithPython) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 is a program of the host, out of reach of a Windows test";
#endif
    const std::vector<std::byte> data = RandomBytes((1 << 17) + 13, 33);
    const std::vector<Slice> ranges = {{0, data.size()}, {1, data.size() - 1}, {7, 40001}, {4095, 8194}, {3, 1}};
    const std::vector<std::uint64_t> expected = Oracle(data, ranges);
    PassSettings settings;
    settings.Algo = Internet();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const ChecksumRange range{ranges[i].Start, ranges[i].Length};
        MemorySource single(data);
        const ChecksumReport report = RunChecksumPass(single, range, settings);
        ASSERT_TRUE(report.Value);
        EXPECT_EQ(*report.Value, expected[i]) << range.Start << "+" << range.Length;
        EXPECT_EQ(report.ValueDigits, 4);
        for (const std::uint64_t slice : {8u, 4096u + 8u}) {
            MemorySource sliced(data);
            EXPECT_EQ(detail::RunSlicedChecksumPass(sliced, range, settings, 3, slice, {}), report)
                << range.Start << "+" << range.Length << " slices of " << slice;
        }
    }
}

} // namespace
} // namespace vellomar
