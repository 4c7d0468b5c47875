// Ranges that do not start at the data's first byte (or end at its last):
// a checksum planted over data[s, field) or data[field end, e) at a random
// s or e, in two files of one layout (more for a narrow value), is found with that range, every
// family and feed, and random data gives no such match from two files.

#include "vellomar/Identify.h"

#include "vellomar/Algorithm.h"

#include "vellomar/BufferSource.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/ResultLines.h"
#include "vellomar/StoreValue.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace vellomar {
namespace {

struct Planted {
    const char* Algorithm;
    UnitWidth Read;
    ByteOrder Order;
    SumForm Form;
    unsigned Size;
    ByteOrder Stored;
};

const Planted kPlanted[] = {
    {"CRC-16/XMODEM", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 2, ByteOrder::Big},
    {"CRC-32", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Little},
    {"CRC-32/MPEG-2", UnitWidth::Four, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Big},
    {"CRC-16/MODBUS", UnitWidth::Two, ByteOrder::Big, SumForm::Sum, 2, ByteOrder::Little},
    {"CRC-8/SMBUS", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 1, ByteOrder::Little},
    {"CRC-64/XZ", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 8, ByteOrder::Little},
    {"CRC-24/OPENPGP", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 3, ByteOrder::Big},
    {"CRC-40/GSM", UnitWidth::Two, ByteOrder::Big, SumForm::Sum, 5, ByteOrder::Little},
    {"CRC-5/USB", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 1, ByteOrder::Little},
    {"sum", UnitWidth::Two, ByteOrder::Big, SumForm::TwosComplement, 2, ByteOrder::Big},
    {"sum", UnitWidth::Four, ByteOrder::Little, SumForm::OnesComplement, 4, ByteOrder::Little},
    {"fletcher-16", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 2, ByteOrder::Big},
    {"fletcher-32", UnitWidth::Two, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Little},
    {"adler-32", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 4, ByteOrder::Big},
    {"internet-16", UnitWidth::One, ByteOrder::Little, SumForm::Sum, 2, ByteOrder::Big},
};

std::uint64_t ValueOver(const std::vector<std::byte>& data, ChecksumRange range, const PassSettings& settings,
                        unsigned size, SumForm form) {
    BufferSource source(std::make_shared<const std::vector<std::byte>>(data), 0, std::byte{0}, "fw.bin");
    const ChecksumReport report = RunChecksumPass(source, range, settings);
    return IsAdditive(settings.Algo) ? ShownValue(report, *UnitWidthFromBytes(size), form) : *report.Value;
}

IdentifyInput InputOf(const std::vector<std::byte>& data) {
    IdentifyInput input;
    input.Name = "fw.bin";
    input.Bytes[0] = input.Bytes[1] = std::make_shared<const std::vector<std::byte>>(data);
    return input;
}

TEST(IdentifyRange, FindsEveryStartBeforeTheFieldAndEveryEndAfterIt) {
    std::mt19937 random(7);
    for (const Planted& p : kPlanted)
        for (const bool after : {false, true}) {
            SCOPED_TRACE(std::string(p.Algorithm) + (after ? ", range after the field" : ", range before it"));
            PassSettings settings;
            settings.Read = p.Read;
            settings.Order = p.Order;
            settings.Algo = *FindAlgorithm(p.Algorithm);
            const unsigned unit = UnitBytes(p.Read);
            // The field in the middle; a range of whole units beside it.
            const std::uint64_t address = 1000;
            ChecksumRange range;
            if (after) {
                const std::uint64_t units = 20 + random() % 200;
                range = {address + p.Size, units * unit};
            } else {
                const std::uint64_t units = 20 + random() % 200;
                range = {address - units * unit, units * unit};
            }
            // Two files rule chance out for a wide value; a 5- or 8-bit one
            // needs more.
            std::vector<IdentifyInput> inputs;
            const unsigned files = !IsAdditive(settings.Algo) && ValueDigits(settings.Algo) <= 2 ? 5 : 2;
            for (std::uint32_t seed = 1; seed <= files; ++seed) {
                std::vector<std::byte> data = testing::RandomBytes(2000, seed * 100 + static_cast<unsigned>(after));
                const std::vector<std::byte> stored =
                    StoredBytes(ValueOver(data, range, settings, p.Size, p.Form), p.Size, p.Stored);
                std::copy(stored.begin(), stored.end(), data.begin() + static_cast<std::ptrdiff_t>(address));
                inputs.push_back(InputOf(data));
            }
            const IdentifyOutcome outcome = Identify(inputs, {address, p.Size, std::nullopt}, 2);
            const bool found = std::any_of(outcome.Matches.begin(), outcome.Matches.end(), [&](const IdentifyMatch& m) {
                return m.Ranged && m.Algo == settings.Algo && m.Read == p.Read &&
                       (p.Read == UnitWidth::One || m.Order == p.Order) && m.Form == p.Form &&
                       m.Kind == (after ? RangeKind::AfterField : RangeKind::UpToField) && m.Range == range &&
                       m.ValueOrder == p.Stored;
            });
            EXPECT_TRUE(found) << outcome.Matches.size() << " matches";
            EXPECT_GT(outcome.RangedTriedByBits.size(), 0u);
        }
}

// Two files of random bytes: no range of a CRC or sum 32 bits wide gives
// both stored values, though each file alone has thousands tried.
TEST(IdentifyRange, RandomDataFromTwoFilesGivesNoRange) {
    std::vector<IdentifyInput> inputs{InputOf(testing::RandomBytes(4096, 11)), InputOf(testing::RandomBytes(4096, 12))};
    const IdentifyOutcome outcome = Identify(inputs, {2048, 4, std::nullopt}, 2);
    for (const IdentifyMatch& m : outcome.Matches) EXPECT_FALSE(m.Ranged) << AlgorithmName(m.Algo);
    EXPECT_GT(outcome.RangedTriedByBits.at(32), 100000u);
}

} // namespace
} // namespace vellomar
