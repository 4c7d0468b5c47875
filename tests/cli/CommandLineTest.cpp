#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellomar::cli {
namespace {

TEST(CommandLine, ReadsEveryOptionSpelling) {
    const std::vector<std::string> spellings[] = {
        {"--start", "10", "--length", "20", "--read", "2", "--add", "4", "f.bin"},
        {"--start=10", "--length=20", "--read=2", "--add=4", "f.bin"},
        {"-s", "10", "-l", "20", "-r", "2", "-a", "4", "f.bin"},
        {"-s10", "-l20", "-r2", "-a4", "f.bin"},
        {"f.bin", "-a", "4", "-r", "2", "-l", "20", "-s", "10"},
    };
    for (const auto& args : spellings) {
        const auto parsed = ParseCommandLine(args);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).Message;
        const auto& line = std::get<CommandLine>(parsed);
        EXPECT_EQ(line.StartText, "10");
        EXPECT_EQ(line.LengthText, "20");
        EXPECT_FALSE(line.ToText);
        EXPECT_EQ(line.Read, UnitWidth::Two);
        EXPECT_EQ(line.Add, UnitWidth::Four);
        EXPECT_EQ(line.Path, "f.bin");
    }
}

TEST(CommandLine, DefaultsAndPathsThatLookLikeOptions) {
    const std::vector<std::string> plain{"image.bin"};
    const auto parsedPlain = ParseCommandLine(plain);
    const auto& line = std::get<CommandLine>(parsedPlain);
    EXPECT_EQ(line.StartText, "0");
    EXPECT_FALSE(line.LengthText || line.ToText);
    EXPECT_EQ(line.Read, UnitWidth::One);
    EXPECT_EQ(line.Add, UnitWidth::One);

    const std::vector<std::string> dashed{"--to", "FF", "--", "-odd name"};
    const auto parsedDashed = ParseCommandLine(dashed);
    const auto& other = std::get<CommandLine>(parsedDashed);
    EXPECT_EQ(other.ToText, "FF");
    EXPECT_EQ(other.Path, "-odd name");
}

TEST(CommandLine, UsageMistakes) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no FILE given"},
        {{"a", "b"}, "only one FILE may be given"},
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"-x", "a"}, "unknown option -x"},
        {{"a", "--start"}, "option --start needs a value"},
        {{"--read", "3", "a"}, "option --read takes 1, 2 or 4, not \"3\""},
        {{"-a", "", "a"}, "option -a takes 1, 2 or 4, not \"\""},
        {{"--length", "1", "--to", "2", "a"}, "--length and --to cannot be combined"},
        {{"--help=yes"}, "option --help takes no value"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
        EXPECT_EQ(std::get<UsageError>(parsed).Message, c.message);
    }
}

} // namespace
} // namespace vellomar::cli
