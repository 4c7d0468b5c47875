// The identification both front ends run, over files held in memory: a
// catalogue CRC from one file, an uncatalogued 16-bit polynomial that two
// files leave to chance and three settle, a CRC-32 of Koopman's polynomial
// from three files of different lengths, ranges after a header that one
// file gives by chance, and a stop that ends the search as cancelled.

#include "IdentifySearch.h"

#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace vellomar {
namespace {

// `length` random bytes with the value of `algo` over [from, to) stored at
// `at` in `size` bytes of `order`.
IdentifyInput Planted(const Algorithm& algo, std::size_t length, std::uint64_t from, std::uint64_t to, std::uint64_t at,
                      unsigned size, ByteOrder order, std::uint64_t seed) {
    auto bytes = std::make_shared<std::vector<std::byte>>(testing::RandomBytes(length, seed));
    PassSettings settings;
    settings.Algo = algo;
    BufferSource source(bytes, 0, std::byte{0}, "planted");
    const std::uint64_t value = *RunChecksumPass(source, {from, to - from}, settings).Value;
    for (unsigned i = 0; i < size; ++i)
        (*bytes)[at + i] = static_cast<std::byte>(value >> (8 * (order == ByteOrder::Little ? i : size - 1 - i)));
    IdentifyInput input;
    input.Name = std::string("f").append(std::to_string(seed));
    input.Bytes[0] = input.Bytes[1] = bytes;
    return input;
}

Algorithm Model(unsigned width, std::uint64_t poly, std::uint64_t init, bool reflected, std::uint64_t xorOut) {
    CrcModel m;
    m.Width = width;
    m.Poly = poly;
    m.Init = init;
    m.RefIn = m.RefOut = reflected;
    m.XorOut = xorOut;
    return AlgorithmFromModel(m);
}

bool Has(const std::vector<IdentifyMatch>& matches, const Algorithm& algo, RangeKind kind) {
    return std::any_of(matches.begin(), matches.end(),
                       [&](const IdentifyMatch& m) { return m.Algo == algo && m.Kind == kind; });
}

TEST(IdentifySearch, FindsWhatEachSearchFindsAndSetsChanceApart) {
    const Algorithm crc32 = *FindAlgorithm("CRC-32");
    const Algorithm poly16 = Model(16, 0x8D95, 0x1234, true, 0);
    const Algorithm koopman = Model(32, 0x741B8CD7, 0xFFFFFFFF, true, 0xFFFFFFFF);
    const Algorithm xmodem = *FindAlgorithm("CRC-16/XMODEM");
    struct Case {
        const char* What;
        std::function<std::vector<IdentifyInput>()> Inputs;
        IdentifyRequest Request;
        Algorithm Planted;
        RangeKind Kind;
        // Where it is expected: 0 a match, 1 a model left to chance, 2 a
        // range left to chance.
        int Found;
        std::size_t FilesRulingOutModels; // where it is left to chance
        bool Wide;
    };
    const auto files = [](std::size_t count, auto plant) {
        return [count, plant] {
            std::vector<IdentifyInput> inputs;
            for (std::size_t f = 0; f < count; ++f) inputs.push_back(plant(f));
            return inputs;
        };
    };
    const Case cases[] = {
        {"a catalogue CRC in one file",
         files(1, [&](std::size_t f) { return Planted(crc32, 0x400, 0, 0x3FC, 0x3FC, 4, ByteOrder::Little, 1 + f); }),
         {0x3FC, 4, std::nullopt},
         crc32,
         RangeKind::UpToField,
         0,
         0,
         false},
        {"an uncatalogued 16-bit polynomial from two files: left to chance",
         files(2, [&](std::size_t f) { return Planted(poly16, 0x400, 0, 0x3FE, 0x3FE, 2, ByteOrder::Little, 5 + f); }),
         {0x3FE, 2, std::nullopt},
         poly16,
         RangeKind::UpToField,
         1,
         3,
         false},
        {"an uncatalogued 16-bit polynomial from three files",
         files(3, [&](std::size_t f) { return Planted(poly16, 0x400, 0, 0x3FE, 0x3FE, 2, ByteOrder::Little, 5 + f); }),
         {0x3FE, 2, std::nullopt},
         poly16,
         RangeKind::UpToField,
         0,
         0,
         false},
        {"Koopman's CRC-32 from three files of different lengths",
         files(3,
               [&](std::size_t f) {
                   const std::size_t length = std::vector<std::size_t>{3000, 4100, 5555}[f];
                   return Planted(koopman, length, 4, length, 0, 4, ByteOrder::Little, 9 + f);
               }),
         {0, 4, std::nullopt},
         koopman,
         RangeKind::AfterField,
         0,
         0,
         true},
        {"a CRC after a header, from one file: ranges left to chance",
         files(1,
               [&](std::size_t f) { return Planted(xmodem, 0x1000, 0x100, 0xFFE, 0xFFE, 2, ByteOrder::Big, 31 + f); }),
         {0xFFE, 2, std::nullopt},
         xmodem,
         RangeKind::UpToField,
         2,
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<IdentifyInput> inputs = c.Inputs();
        const IdentifyFindings found = FindChecksums(inputs, c.Request, Recipe{}, 0);
        if (c.Wide && !WideCrcSearchAvailable()) {
            EXPECT_TRUE(found.WideSearchUnavailable);
            EXPECT_TRUE(found.Outcome.Matches.empty());
            continue;
        }
        EXPECT_FALSE(found.WideSearchUnavailable);
        EXPECT_EQ(Has(found.Outcome.Matches, c.Planted, c.Kind), c.Found == 0);
        EXPECT_EQ(Has(found.ChanceModels, c.Planted, c.Kind), c.Found == 1);
        EXPECT_EQ(Has(found.ChanceRanges, c.Planted, c.Kind), c.Found == 2);
        // How many files rule the models left to chance out, where any are.
        if (c.Found == 1) {
            EXPECT_EQ(found.FilesRulingOutModels, c.FilesRulingOutModels);
        }
        EXPECT_EQ(found.ChanceModels.empty(), found.FilesRulingOutModels == 0);
        // What chance explains is never a match too.
        if (c.Found != 0) {
            EXPECT_TRUE(found.Outcome.Matches.empty());
        }
        // The counts of the searches that found it are in the outcome's.
        EXPECT_GT(found.Outcome.TriedByBits.count(ModelOf(c.Planted)->Width), 0u);
        if (c.Found == 2) {
            const auto range = std::find_if(found.ChanceRanges.begin(), found.ChanceRanges.end(),
                                            [&](const IdentifyMatch& m) { return m.Algo == c.Planted; });
            EXPECT_TRUE(range->Ranged);
            EXPECT_GT(range->Ranges, 0u);
        }
    }
}

// Stopped while it runs (or before it got far), the search throws
// PassCancelled rather than finishing; each search of the chain heeds the
// stop on its own.
TEST(IdentifySearch, AStopEndsTheSearchAsCancelled) {
    const Algorithm poly16 = Model(16, 0x8D95, 0x1234, true, 0);
    std::vector<IdentifyInput> inputs;
    for (std::uint64_t seed : {5u, 6u})
        inputs.push_back(Planted(poly16, 0x4000, 0, 0x3FFE, 0x3FFE, 2, ByteOrder::Little, seed));
    const IdentifyRequest request{0x3FFE, 2, std::nullopt};

    std::stop_source running;
    std::exception_ptr failure;
    std::jthread search([&] {
        try {
            FindChecksums(inputs, request, Recipe{}, 2, running.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    running.request_stop();
    search.join();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), PassCancelled);

    std::stop_source stopped;
    stopped.request_stop();
    std::map<unsigned, std::uint64_t> tried;
    EXPECT_THROW(Identify(inputs, request, 1, stopped.get_token()), PassCancelled);
    EXPECT_THROW(SearchCrcModels(inputs, request, tried, 1, stopped.get_token()), PassCancelled);
    if (WideCrcSearchAvailable()) {
        EXPECT_THROW(SearchWideCrcModels(inputs, request, tried, 1, stopped.get_token()), PassCancelled);
    }
}

} // namespace
} // namespace vellomar
