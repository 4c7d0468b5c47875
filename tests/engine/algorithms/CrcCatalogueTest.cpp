// Every model of the built-in catalogue, through every way the engine has
// to compute it, against the values the catalogue publishes.

#include "algorithms/CrcCatalogueText.h"
#include "algorithms/CrcRunner.h"
#include "kernels/CrcReference.h"
#include "vellomar/Algorithm.h"
#include "algorithms/ChecksumEngine.h"
#include "vellomar/CrcModel.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <set>

namespace vellomar {
namespace {

using testing::BytesOf;

constexpr std::string_view kCheckText = "123456789";

TEST(CrcCatalogue, EveryModelStatesItsCheckAndResidue) {
    for (const CrcModel& model : CrcCatalogue()) {
        EXPECT_TRUE(model.Check.has_value()) << model.Name;
        EXPECT_TRUE(model.Residue.has_value()) << model.Name;
    }
}

// The check value of each model by the bit-at-a-time definition, by each
// kernel, and through the streaming interface. Reading the catalogue
// already refused any line whose check the engine's kernel disagrees with;
// this also holds the definition and every kernel to it.
TEST(CrcCatalogue, EveryModelGivesItsCheckValue) {
    const auto text = BytesOf(kCheckText);
    for (const CrcModel& model : CrcCatalogue()) {
        SCOPED_TRACE(model.Name);
        const std::uint64_t check = *model.Check;
        EXPECT_EQ(CrcBitByBit(model.Width, model.Poly, model.Init, model.RefIn, model.RefOut, model.XorOut,
                              text.data(), text.size()),
                  check);
        for (const auto& [name, kernel] : AvailableKernels().Crc)
            EXPECT_EQ(CrcRunner(model, kernel).Compute(text.data(), text.size()), check) << name;
        EXPECT_EQ(ChecksumEngine(AlgorithmFromModel(model)).Compute(text), check);
    }
}

// The residue by its definition: the message, then its CRC sent in the
// order the register's bits come out (low bit first when RefOut), bit by
// bit through the register; then the register as the model outputs it,
// before XorOut. For byte-wide models whose bits go in and out the same way
// the CRC is appended as bytes and run through the fast engine too.
TEST(CrcCatalogue, EveryModelGivesItsResidue) {
    const auto text = BytesOf(kCheckText);
    for (const CrcModel& model : CrcCatalogue()) {
        SCOPED_TRACE(model.Name);
        CrcBitRegister reg(model.Width, model.Poly, model.Init);
        for (const std::byte b : text) reg.FeedByte(static_cast<std::uint8_t>(b), model.RefIn);
        const std::uint64_t crc = reg.Output(model.RefOut) ^ model.XorOut;
        reg.FeedBits(crc, model.Width, model.RefOut);
        EXPECT_EQ(reg.Output(model.RefOut), *model.Residue);
        EXPECT_EQ(CrcRunner(model).ResidueValue(), *model.Residue);

        if (model.Width % 8 != 0 || model.RefIn != model.RefOut) continue;
        std::vector<std::byte> codeword(text.begin(), text.end());
        const unsigned bytes = model.Width / 8;
        for (unsigned i = 0; i < bytes; ++i) {
            const unsigned shift = 8 * (model.RefIn ? i : bytes - 1 - i);
            codeword.push_back(static_cast<std::byte>(crc >> shift));
        }
        const ChecksumEngine engine(AlgorithmFromModel(model));
        EXPECT_EQ(engine.Compute(codeword) ^ model.XorOut, *model.Residue);
    }
}

// The catalogue's own lines read back to the same models and are written
// out again exactly: ModelLine keeps the catalogue's form, digit for digit.
TEST(CrcCatalogue, ModelLinesRoundTripTheData) {
    std::string_view text = CrcCatalogueText();
    std::size_t modelLines = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.starts_with("width=")) continue;
        const auto parsed = ParseCrcModel(line);
        ASSERT_TRUE(std::holds_alternative<CrcModel>(parsed)) << line;
        EXPECT_EQ(ModelLine(std::get<CrcModel>(parsed)), line);
        EXPECT_EQ(std::get<CrcModel>(parsed), CrcCatalogue()[modelLines]);
        ++modelLines;
    }
    EXPECT_EQ(modelLines, CrcCatalogue().size());
}

TEST(CrcCatalogue, NamesAndAliasesFindTheirModels) {
    const std::pair<const char*, const char*> aliases[] = {
        {"CRC-32", "CRC-32/ISO-HDLC"},      {"CRC-16/CCITT-FALSE", "CRC-16/IBM-3740"},
        {"CRC-16/CCITT", "CRC-16/KERMIT"},  {"CRC-32C", "CRC-32/ISCSI"},
        {"crc-16", "CRC-16/ARC"},           {"CRC-16/X-25", "CRC-16/IBM-SDLC"},
        {"crc-32/posix", "CRC-32/CKSUM"},   {"CRC-8", "CRC-8/SMBUS"},
        {"crc-64/xz", "CRC-64/XZ"},         {"CRC-3/GSM", "CRC-3/GSM"},
    };
    for (const auto& [name, model] : aliases) {
        const CrcModel* found = FindCrcModel(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->Name, model);
    }
    EXPECT_EQ(FindCrcModel("CRC-32/"), nullptr);
    EXPECT_EQ(FindCrcModel(""), nullptr);
}

TEST(Algorithm, FindsEveryNameInEitherCase) {
    struct Case {
        const char* Name;
        unsigned Family;
        const char* Canonical;
        int Digits;
    };
    const Case cases[] = {
        {"sum", kFamilyIndex<AdditiveSum>, "sum", 0},
        {"Fletcher-16", kFamilyIndex<Fletcher16>, "fletcher-16", 4},
        {"FLETCHER-32", kFamilyIndex<Fletcher32>, "fletcher-32", 8},
        {"adler-32", kFamilyIndex<Adler32>, "adler-32", 8},
        {"Internet-16", kFamilyIndex<Internet16>, "internet-16", 4},
        {"RFC1071", kFamilyIndex<Internet16>, "internet-16", 4},
        {"crc-32", kFamilyIndex<CrcFamily>, "CRC-32/ISO-HDLC", 8},
        {"CRC-3/ROHC", kFamilyIndex<CrcFamily>, "CRC-3/ROHC", 1},
        {"CRC-5/USB", kFamilyIndex<CrcFamily>, "CRC-5/USB", 2},
        {"crc-12/umts", kFamilyIndex<CrcFamily>, "CRC-12/UMTS", 3},
        {"CRC-17/CAN-FD", kFamilyIndex<CrcFamily>, "CRC-17/CAN-FD", 5},
        {"CRC-64/ECMA-182", kFamilyIndex<CrcFamily>, "CRC-64/ECMA-182", 16},
    };
    for (const Case& c : cases) {
        const std::optional<Algorithm> found = FindAlgorithm(c.Name);
        ASSERT_TRUE(found) << c.Name;
        EXPECT_EQ(found->Family, c.Family) << c.Name;
        EXPECT_EQ(AlgorithmName(*found), c.Canonical);
        EXPECT_EQ(ValueDigits(*found), c.Digits) << c.Name;
    }
    for (const char* unknown : {"", "crc", "fletcher16", "adler32 ", "sum8"}) EXPECT_FALSE(FindAlgorithm(unknown)) << unknown;

    // A model of its own, with no name, goes by its model line.
    const auto custom = std::get<CrcModel>(ParseCrcModel("width=7 poly=0x09"));
    EXPECT_EQ(AlgorithmName(AlgorithmFromModel(custom)),
              "width=7 poly=0x09 init=0x00 refin=false refout=false xorout=0x00");
}

// The listing names every algorithm once, and each line names one that
// FindAlgorithm finds (a model by the name in its line).
TEST(Algorithm, ListingHoldsEveryAlgorithm) {
    const std::vector<std::string> lines = AlgorithmListing();
    ASSERT_EQ(lines.size(), CrcCatalogue().size() + 5);
    EXPECT_EQ(lines.front(), "sum");
    EXPECT_EQ(lines.back(), "internet-16");
    EXPECT_EQ(lines[1], ModelLine(CrcCatalogue().front()));
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        std::string name = line;
        if (const std::size_t at = line.find("name=\""); at != std::string::npos)
            name = line.substr(at + 6, line.size() - at - 7);
        EXPECT_TRUE(FindAlgorithm(name)) << line;
        EXPECT_TRUE(seen.insert(name).second) << line;
    }
}

} // namespace
} // namespace vellomar
