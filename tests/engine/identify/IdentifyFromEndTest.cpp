// A field counted from each input's end: builds of different lengths are
// searched together, each read at its own field, starts before the field
// compared as addresses and ends after it as distances from each end; and
// files of different lengths rule out what one file leaves to chance.

#include "vellomar/Identify.h"

#include "vellomar/Algorithm.h"
#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/StoreValue.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vellomar {
namespace {

// `length` random bytes holding, `back` bytes before their end, the value
// of `settings` over [start, end - endBack) stored in `order`.
IdentifyInput Planted(std::size_t length, std::uint32_t seed, const PassSettings& settings, std::uint64_t start,
                      std::uint64_t endBack, std::uint64_t back, unsigned size, ByteOrder order) {
    std::vector<std::byte> data = testing::RandomBytes(length, seed);
    BufferSource source(std::make_shared<const std::vector<std::byte>>(data), 0, std::byte{0}, "fw.bin");
    const std::uint64_t value = *RunChecksumPass(source, {start, length - endBack - start}, settings).Value;
    const std::vector<std::byte> stored = StoredBytes(value, size, order);
    std::copy(stored.begin(), stored.end(), data.end() - static_cast<std::ptrdiff_t>(back));
    IdentifyInput input;
    input.Name = "fw" + std::to_string(length) + ".bin";
    input.Bytes[0] = input.Bytes[1] = std::make_shared<const std::vector<std::byte>>(std::move(data));
    return input;
}

PassSettings Settings(const char* name) {
    PassSettings settings;
    settings.Algo = *FindAlgorithm(name);
    return settings;
}

IdentifyRequest FromEnd(std::uint64_t back, unsigned size) {
    IdentifyRequest request;
    request.Size = size;
    request.BeforeEnd = back;
    return request;
}

TEST(IdentifyFromEnd, ACrcBeforeTheLastBytesIsFoundInFilesOfDifferentLengths) {
    const PassSettings crc = Settings("CRC-32");
    std::vector<IdentifyInput> inputs;
    for (const std::size_t length : {1000u, 1500u, 2345u})
        inputs.push_back(Planted(length, static_cast<std::uint32_t>(length), crc, 0, 4, 4, 4, ByteOrder::Little));
    EXPECT_EQ(FieldIn(FromEnd(4, 4), inputs[2]).Address, 2341u);
    const IdentifyOutcome outcome = Identify(inputs, FromEnd(4, 4), 2);
    const auto found = std::find_if(outcome.Matches.begin(), outcome.Matches.end(), [&](const IdentifyMatch& m) {
        return m.Algo == crc.Algo && m.Kind == RangeKind::UpToField && !m.Ranged;
    });
    ASSERT_NE(found, outcome.Matches.end()) << outcome.Matches.size() << " matches";
    // The first input's range, and its end to count the others' from.
    EXPECT_EQ(found->Range, (ChecksumRange{0, 996}));
    EXPECT_EQ(found->DataEnd, 1000u);
    EXPECT_EQ(found->ValueOrder, ByteOrder::Little);

    // Files of one length need no counting from the end: absolute, as asked
    // by address.
    std::vector<IdentifyInput> alike;
    for (const std::uint32_t seed : {1u, 2u})
        alike.push_back(Planted(1000, seed, crc, 0, 4, 4, 4, ByteOrder::Little));
    const IdentifyOutcome same = Identify(alike, FromEnd(4, 4), 2);
    ASSERT_FALSE(same.Matches.empty());
    for (const IdentifyMatch& m : same.Matches) EXPECT_FALSE(m.DataEnd) << AlgorithmName(m.Algo);
}

TEST(IdentifyFromEnd, FilesOfDifferentLengthsRuleOutWhatOneLeavesToChance) {
    // An 8-bit CRC in the last byte: one file matches other combinations of
    // the hundreds tried by chance, three of different lengths only it.
    const PassSettings crc = Settings("CRC-8/SMBUS");
    std::vector<IdentifyInput> inputs;
    for (const std::size_t length : {700u, 1100u, 1234u})
        inputs.push_back(Planted(length, static_cast<std::uint32_t>(length) + 5, crc, 0, 1, 1, 1, ByteOrder::Little));
    const auto fixed = [](const IdentifyOutcome& outcome) {
        std::vector<IdentifyMatch> matches;
        for (const IdentifyMatch& m : outcome.Matches)
            if (!m.Ranged) matches.push_back(m);
        return matches;
    };
    const std::vector<IdentifyMatch> one = fixed(Identify({inputs[0]}, FromEnd(1, 1), 2));
    EXPECT_TRUE(std::any_of(one.begin(), one.end(), [&](const IdentifyMatch& m) { return m.Algo != crc.Algo; }))
        << one.size() << " matches";
    const std::vector<IdentifyMatch> three = fixed(Identify(inputs, FromEnd(1, 1), 2));
    ASSERT_FALSE(three.empty());
    for (const IdentifyMatch& m : three) {
        EXPECT_EQ(AlgorithmName(m.Algo), AlgorithmName(crc.Algo));
        EXPECT_EQ(m.Kind, RangeKind::UpToField);
    }
}

TEST(IdentifyFromEnd, RangesAfterAHeaderAndAfterTheFieldHoldInEveryFile) {
    // A CRC over the data after a header of 0x100 bytes up to a field at
    // the end: its start is an address in every file.
    PassSettings xmodem = Settings("CRC-16/XMODEM");
    std::vector<IdentifyInput> header;
    for (const std::size_t length : {0x800u, 0xA00u, 0xC37u})
        header.push_back(Planted(length, static_cast<std::uint32_t>(length), xmodem, 0x100, 2, 2, 2, ByteOrder::Big));
    const IdentifyOutcome skipped = Identify(header, FromEnd(2, 2), 2);
    EXPECT_TRUE(std::any_of(skipped.Matches.begin(), skipped.Matches.end(), [&](const IdentifyMatch& m) {
        return m.Algo == xmodem.Algo && m.Ranged && m.Kind == RangeKind::UpToField &&
               m.Range == ChecksumRange{0x100, 0x800 - 2 - 0x100} && m.ValueOrder == ByteOrder::Big;
    })) << skipped.Matches.size() << " matches";

    // A Fletcher-16 at END-20+2 over the bytes after it but the last four:
    // its end lies 4 bytes before each file's end, at three addresses.
    const PassSettings fletcher = Settings("fletcher-16");
    std::vector<IdentifyInput> after;
    for (const std::size_t length : {0x900u, 0x1000u, 0x1203u}) {
        IdentifyInput input = Planted(length, static_cast<std::uint32_t>(length) + 1, fletcher, length - 0x1E, 4, 0x20,
                                      2, ByteOrder::Little);
        after.push_back(std::move(input));
    }
    const IdentifyOutcome outcome = Identify(after, FromEnd(0x20, 2), 2);
    EXPECT_TRUE(std::any_of(outcome.Matches.begin(), outcome.Matches.end(), [&](const IdentifyMatch& m) {
        return m.Algo == fletcher.Algo && m.Ranged && m.Kind == RangeKind::AfterField &&
               m.Range == ChecksumRange{0x900 - 0x1E, 0x1A} && m.DataEnd == 0x900u;
    })) << outcome.Matches.size() << " matches";
}

TEST(IdentifyFromEnd, AFieldLongerThanAFileOrPastTheEndIsRefused) {
    const PassSettings crc = Settings("CRC-32");
    const std::vector<IdentifyInput> inputs{Planted(64, 1, crc, 0, 4, 4, 4, ByteOrder::Little),
                                            Planted(16, 2, crc, 0, 4, 4, 4, ByteOrder::Little)};
    try {
        Identify(inputs, FromEnd(0x20, 4), 1);
        ADD_FAILURE() << "a field before the data of fw16.bin was searched";
    } catch (const IdentifyFieldError& e) {
        ADD_FAILURE() << e.what();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("fw16.bin: no data at END-20+4"), std::string::npos) << e.what();
    }
    EXPECT_THROW(CheckIdentifyField(FromEnd(2, 4)), IdentifyFieldError);
    std::map<unsigned, std::uint64_t> tried;
    EXPECT_THROW(SearchCrcModels(inputs, FromEnd(2, 4), tried), IdentifyFieldError);
}

} // namespace
} // namespace vellomar
