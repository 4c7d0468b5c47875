// Reading and writing model lines: what is accepted, the defaults, and the
// refusals, each naming its problem.

#include "vellomar/CrcModel.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

// ParseCrcModel returns either the model or an error. Each ASSERT on the variant comes before the
// std::get it protects, and the failure text after << is evaluated only when the assertion fails,
// so taking the error out there cannot throw on a good parse.
TEST(CrcModel, ReadsTheCatalogueFormInAnyOrderWithDefaults) {
    const auto parsed = ParseCrcModel("  poly=0x1021\twidth=16   name=\"MINE\" refin=true init=0xFFFF  ");
    ASSERT_TRUE(std::holds_alternative<CrcModel>(parsed)) << std::get<CrcModelError>(parsed).Message;
    const CrcModel& model = std::get<CrcModel>(parsed);
    EXPECT_EQ(model.Width, 16u);
    EXPECT_EQ(model.Poly, 0x1021u);
    EXPECT_EQ(model.Init, 0xFFFFu);
    EXPECT_TRUE(model.RefIn);
    EXPECT_TRUE(model.RefOut) << "refout defaults to refin";
    EXPECT_EQ(model.XorOut, 0u);
    EXPECT_FALSE(model.Check);
    EXPECT_FALSE(model.Residue);
    EXPECT_EQ(model.Name, "MINE");
    // The same parameters as CRC-16/MCRF4XX, so its check is accepted.
    EXPECT_EQ(ModelLine(model), "width=16 poly=0x1021 init=0xffff refin=true refout=true xorout=0x0000 name=\"MINE\"");
    // The written line is parsed again with one more field after it, so this also proves that
    // ModelLine's output, quoted name included, is accepted input.
    EXPECT_TRUE(std::holds_alternative<CrcModel>(ParseCrcModel(ModelLine(model) + " check=0x6f91")));

    // The extremes of width: 1 (parity) and 64.
    const auto parity = ParseCrcModel("width=1 poly=0x1 check=0x1 residue=0x0");
    // The check can be worked by hand. With width 1 and poly 1 the CRC is the parity of the text
    // "123456789", whose bytes hold 33 one bits, so it is 1.
    ASSERT_TRUE(std::holds_alternative<CrcModel>(parity)) << std::get<CrcModelError>(parity).Message;
    // Values are padded to the width: one hex digit here, four for the 16-bit model above. Fields
    // left out of the input are written with their defaults, but a missing name is not written.
    EXPECT_EQ(ModelLine(std::get<CrcModel>(parity)),
              "width=1 poly=0x1 init=0x0 refin=false refout=false xorout=0x0 check=0x1 residue=0x0");
    // All 64 bits set must still count as fitting. A range test that shifts by the width is
    // undefined at 64, so this width needs its own proof.
    const auto wide = ParseCrcModel("width=64 poly=0xffffffffffffffff init=0x0000000000000000");
    EXPECT_TRUE(std::holds_alternative<CrcModel>(wide));
}

// Each refusal names what is wrong; the check value's refusal gives the
// value the model does produce.
TEST(CrcModel, RefusesBadModelsNamingTheProblem) {
    struct Case {
        const char* Line;
        const char* Message;
    };
    // The "wider than" rows sit just over the limit: 0x107 needs 9 bits, 0x8 needs 4, and the
    // 17-digit poly needs 65. The empty line lacks both required fields and reports the width.
    // Keys and the words true and false match by exact case, so Poly is unknown and TRUE is
    // refused.
    const Case cases[] = {
        {"poly=0x07", "the width is missing"},
        {"width=8", "the poly is missing"},
        {"", "the width is missing"},
        {"width=0 poly=0x1", "the width must be 1 to 64, not 0"},
        {"width=65 poly=0x1", "the width must be 1 to 64, not 65"},
        {"width=08x poly=0x1", "the width \"08x\" is not a decimal number"},
        {"width=-8 poly=0x1", "the width \"-8\" is not a decimal number"},
        {"width=8 poly=0x107", "the poly 0x107 is wider than 8 bits"},
        {"width=3 poly=0x3 init=0x8", "the init 0x8 is wider than 3 bits"},
        {"width=16 poly=0x1021 xorout=0x10000", "the xorout 0x10000 is wider than 16 bits"},
        {"width=8 poly=0x07 check=0x1f4", "the check 0x1f4 is wider than 8 bits"},
        {"width=8 poly=07", "the poly \"07\" is not a hexadecimal number of 64 bits at most with 0x before it"},
        {"width=8 poly=0x", "the poly \"0x\" is not a hexadecimal number of 64 bits at most with 0x before it"},
        {"width=8 poly=0x0g", "the poly \"0x0g\" is not a hexadecimal number of 64 bits at most with 0x before it"},
        {"width=64 poly=0x10000000000000000",
         "the poly \"0x10000000000000000\" is not a hexadecimal number of 64 bits at most with 0x before it"},
        {"width=8 poly=0x07 refin=yes", "refin must be true or false, not \"yes\""},
        {"width=8 poly=0x07 refout=TRUE", "refout must be true or false, not \"TRUE\""},
        {"width=8 poly=0x07 colour=0x1", "unknown key \"colour\""},
        {"width=8 poly=0x07 Poly=0x07", "unknown key \"Poly\""},
        {"width=8 poly=0x07 width=8", "width is given twice"},
        {"width=8 poly=0x07 init=0x00 init=0x00", "init is given twice"},
        {"width=8 poly=0x07 crc8", "\"crc8\" is not a key=value field"},
        {"width=8 poly=0x07 name=CRC-8", "the name must be in double quotes"},
        {"width=8 poly=0x07 name=\"\"", "the name is empty"},
        {"width=8 poly=0x07 name=\"CRC-8", "the quote after name= is not closed"},
        {"width=16 poly=0x1021 init=0xffff check=0x1234", "the check value 0x1234 is wrong: the model gives 0x29b1"},
        {"width=32 poly=0x04c11db7 init=0xffffffff refin=true xorout=0xffffffff residue=0x00000000",
         "the residue 0x00000000 is wrong: the model gives 0xdebb20e3"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseCrcModel(c.Line);
        // A line that is wrongly accepted ends the test here, because the std::get below would
        // throw. A wrong message lets the remaining rows run.
        ASSERT_TRUE(std::holds_alternative<CrcModelError>(parsed)) << c.Line;
        EXPECT_EQ(std::get<CrcModelError>(parsed).Message, c.Message) << c.Line;
    }
}

} // namespace
} // namespace vellomar
