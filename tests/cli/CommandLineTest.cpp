/*
 * Passes argument lists to ParseCommandLine and checks the CommandLine or UsageError that comes
 * back. Well-formed lists go through Parsed, which unwraps the result, while the table of mistakes
 * calls the parser itself because it expects the error. The file names are mere text that no test
 * here creates, so parsing has to work without opening them. Offsets, lengths and fill values are
 * hexadecimal; thread counts are decimal.
 */
#include "CliTest.h"
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellomar::cli {
namespace {

// Records a failure and returns a default CommandLine on a usage error, so the test goes on and
// its own expectations fail too. ADD_FAILURE is used because gtest's fatal assertions need a
// function that returns void.
CommandLine Parsed(const std::vector<std::string>& args) {
    auto parsed = ParseCommandLine(args);
    if (auto* usage = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << usage->Message;
        return {};
    }
    return std::get<CommandLine>(parsed);
}

TEST(CommandLine, ReadsEveryOptionSpelling) {
    // Each row must parse to the same fields: long and short names, values apart, after "=" or
    // joined on, and the file before or after the options. In the last row -s 10 overrides --start
    // 1.
    const std::vector<std::string> spellings[] = {
        {"--start", "10", "--length", "20", "--read", "2", "--add", "4", "f.bin"},
        {"--start=10", "--length=20", "--read=2", "--add=4", "f.bin"},
        {"-s", "10", "-l", "20", "-r", "2", "-a", "4", "f.bin"},
        {"-s10", "-l20", "-r2", "-a4", "f.bin"},
        {"f.bin", "-a", "4", "-r", "2", "-l", "20", "-s", "10"},
        {"--start", "1", "-s", "10", "--length=20", "-r2", "-a4", "f.bin"}, // the last of a repeated option counts
    };
    for (const auto& args : spellings) {
        const CommandLine line = Parsed(args);
        EXPECT_EQ(line.Start, 0x10u);
        EXPECT_EQ(line.Length, 0x20u);
        // To stays unset when --length is given; the end is not derived from start and length at
        // this stage.
        EXPECT_FALSE(line.To);
        EXPECT_EQ(line.Settings.Read, UnitWidth::Two);
        EXPECT_EQ(line.Add, UnitWidth::Four);
        EXPECT_EQ(line.Files, std::vector<std::string>{"f.bin"});
    }
}

TEST(CommandLine, DefaultsAndPathsThatLookLikeOptions) {
    const CommandLine plain = Parsed({"image.bin"});
    // Start, Length and To are unset, not zero, so an option left out can be told from one given
    // as 0.
    EXPECT_FALSE(plain.Start || plain.Length || plain.To);
    EXPECT_EQ(plain.Settings.Read, UnitWidth::One);
    EXPECT_EQ(plain.Settings.Order, ByteOrder::Little);
    EXPECT_TRUE(plain.Settings.Excluded.empty());
    EXPECT_EQ(plain.Settings.Fill, std::byte{0});
    EXPECT_EQ(plain.Add, UnitWidth::One);
    EXPECT_EQ(plain.Form, SumForm::Sum);
    // A ChecksumRange is a start and a length; with no bounds given the length is the largest
    // 64-bit value.
    EXPECT_EQ(RequestedRange(plain), (ChecksumRange{0, UINT64_MAX}));

    // A lone "-" is an operand even before "--". After "--" nothing is read as an option, so
    // "--json" becomes a file name and Json stays false.
    const CommandLine dashed = Parsed({"--to", "FF", "-", "--", "-odd name", "--json"});
    EXPECT_EQ(dashed.To, 0xFFu);
    EXPECT_EQ(dashed.Files, (std::vector<std::string>{"-", "-odd name", "--json"}));
    EXPECT_FALSE(dashed.Json);
    // --to names the last byte, so FF from offset 0 makes 0x100 bytes.
    EXPECT_EQ(RequestedRange(dashed), (ChecksumRange{0, 0x100}));
}

TEST(CommandLine, FirmwareOptions) {
    const CommandLine line = Parsed({"--read", "8", "--add=8", "--endian", "big", "--form", "twos", "--exclude",
                                     "100-103", "--exclude=200+10", "--fill", "ff", "--one-line",
                                     "--json", "a", "b"});
    EXPECT_EQ(line.Settings.Read, UnitWidth::Eight);
    EXPECT_EQ(line.Add, UnitWidth::Eight);
    EXPECT_EQ(line.Settings.Order, ByteOrder::Big);
    EXPECT_EQ(line.Form, SumForm::TwosComplement);
    // An excluded START-END includes its end, so 100-103 is 4 bytes, and the length after "+" is
    // hexadecimal too, so 200+10 is 16 bytes. Repeated options add up here, in the order given,
    // where a repeated --start replaces the earlier one.
    EXPECT_EQ(line.Settings.Excluded, (std::vector<ChecksumRange>{{0x100, 4}, {0x200, 0x10}}));
    EXPECT_EQ(line.Settings.Fill, std::byte{0xFF});
    EXPECT_TRUE(line.OneLine && line.Json);
    EXPECT_EQ(line.Files, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Parsed({"--form=ones", "a"}).Form, SumForm::OnesComplement);
    EXPECT_EQ(Parsed({"-c", "list"}).CheckList, "list");
    // Read as decimal, unlike offsets: "12" is twelve, not 0x12.
    EXPECT_EQ(Parsed({"--threads", "12", "a"}).Threads, 12u);
    EXPECT_FALSE(Parsed({"a"}).Threads);
    // The expected value is kept as text, with its leading zeros and letter case.
    EXPECT_EQ(Parsed({"--expect", "00aB", "a"}).Expect, "00aB");
}

// Each hexadecimal option reads 0x1F, 0X1F and 1F as the same value, and
// offsets and lengths take all 64 bits.
TEST(CommandLine, HexOptionsTakeAPrefixAndSixteenDigits) {
    for (const char* prefix : {"", "0x", "0X"}) {
        const auto hex = [prefix](const char* digits) { return std::string(prefix) + digits; };
        // Both parts of a range get the prefix, as in "0x10-0x1F". The values above FFFFFFFF would
        // be cut short if any of these options were read into 32 bits.
        const CommandLine line =
            Parsed({"--start", hex("300000000"), "--length", hex("FFFFFFFFFFFFFFFF"), "--exclude",
                    hex("10-") + hex("1F"), "--exclude", hex("100000000+") + hex("4"), "--fill", hex("A5"), "--expect",
                    hex("00aB"), "--store", hex("FFFFFFFF0"), "--in-place", "f.bin"});
        SCOPED_TRACE(prefix);
        EXPECT_EQ(line.Start, 0x300000000u);
        EXPECT_EQ(line.Length, 0xFFFFFFFFFFFFFFFFu);
        EXPECT_EQ(line.Settings.Excluded, (std::vector<ChecksumRange>{{0x10, 0x10}, {0x100000000, 4}}));
        EXPECT_EQ(line.Settings.Fill, std::byte{0xA5});
        // The prefix is dropped from the text, while the digits stay as typed.
        EXPECT_EQ(line.Expect, "00aB");
        // Fatal, because the next line dereferences Store.
        ASSERT_TRUE(line.Store);
        EXPECT_EQ(line.Store->Address, 0xFFFFFFFF0u);
        // Parsed on its own, since --to cannot be combined with the --length above.
        EXPECT_EQ(Parsed({"--to", hex("1FFFFFFFF"), "f"}).To, 0x1FFFFFFFFu);
    }
}

// Every mistake is found before any file is looked at; the shape of the
// command first, then each value.
TEST(CommandLine, Mistakes) {
    // showUsage tells two kinds of mistake apart: a wrong command shape, keyword or count shows
    // the usage, a malformed hexadecimal value or a reversed range does not. An argument that
    // looks like an option is not taken as a value, so "--start --to 5" lacks one.
    // 10000000000000000 has 17 digits and is one more than 64 bits hold, and "10-F" is reversed
    // because F is 15 and 10 is 16.
    const struct {
        std::vector<std::string> args;
        std::string message;
        bool showUsage;
    } cases[] = {
        {{}, "no FILE given", true},
        {{"--bogus", "a"}, "The following argument was not expected: --bogus", true},
        {{"a", "--start"}, "--start: 1 required TEXT missing", true},
        {{"--length", "1", "--to", "2", "a"}, "--length and --to cannot be combined", true},
        {{"--check", "l", "a"}, "--check takes the files from LIST; no FILE may be given", true},
        {{"--check", "l", "--one-line"}, "--check prints its own lines; --one-line does not apply", true},
        {{"--check", "l", "--json", "--quiet"}, "--quiet and --status go with lines, not with --json", true},
        {{"--check", "--quiet", "l", "m"}, "--check takes one LIST, the one FILE operand", true},
        {{"--check", "--quiet"}, "--check takes one LIST, the one FILE operand", true},
        {{"--check", "--quiet", "-c", "l"}, "--check takes one LIST; it is given twice", true},
        {{"--start", "--to", "5", "a"}, "--start: 1 required TEXT missing", true},
        {{"-o", "--in-place", "--store", "0", "a"}, "--output: 1 required TEXT missing", true},
        {{"--check", "l", "--expect", "1"}, "--expect cannot be combined with --check", true},
        {{"--expect", "1", "a", "b"}, "--expect needs exactly one FILE", true},
        {{"--read", "3", "a"}, "option --read takes 1, 2, 4 or 8, not \"3\"", true},
        {{"-a", "16", "a"}, "option --add takes 1, 2, 4 or 8, not \"16\"", true},
        {{"--endian", "middle", "a"}, "option --endian takes little or big, not \"middle\"", true},
        {{"--form", "two", "a"}, "option --form takes sum, twos or ones, not \"two\"", true},
        {{"--start", "0x", "a"}, "Input error! (--start \"0x\")" + kRule, false},
        {{"--start", "0x0x10", "a"}, "Input error! (--start \"0x0x10\")" + kRule, false},
        {{"--start", "x10", "a"}, "Input error! (--start \"x10\")" + kRule, false},
        {{"--length", "10000000000000000", "a"}, "Input error! (--length \"10000000000000000\")" + kRule, false},
        {{"--length", "0x10000000000000000", "a"}, "Input error! (--length \"0x10000000000000000\")" + kRule, false},
        {{"--to", "", "a"}, "Input error! (--to \"\")" + kRule, false},
        {{"--start", "10", "--to", "E", "a"}, "The end offset lies before the start offset.", false},
        {{"--exclude", "10", "a"}, "Input error! (--exclude \"10\")" + kExcludeRule, false},
        {{"--exclude", "10-F", "a"}, "The excluded range 10-F ends before it starts.", false},
        {{"--fill", "100", "a"}, "Input error! (--fill \"100\")" + kFillRule, false},
        {{"--expect", "0xG", "a"}, "Input error! (--expect \"0xG\")" + kExpectRule, false},
        {{"--exclude", "0x10-0x", "a"}, "Input error! (--exclude \"0x10-0x\")" + kExcludeRule, false},
        {{"--fill", "0x100", "a"}, "Input error! (--fill \"0x100\")" + kFillRule, false},
        {{"--threads", "0", "a"}, "option --threads takes a number of threads from 1 to 1024, not \"0\"", true},
        {{"--threads", "1025", "a"}, "option --threads takes a number of threads from 1 to 1024, not \"1025\"", true},
        {{"--threads", "2x", "a"}, "option --threads takes a number of threads from 1 to 1024, not \"2x\"", true},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseCommandLine(c.args);
        // Fatal, because std::get throws when the parser accepted the arguments; the rows after
        // such a one are then not run.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
        EXPECT_EQ(std::get<UsageError>(parsed).Message, c.message);
        EXPECT_EQ(std::get<UsageError>(parsed).ShowUsage, c.showUsage) << c.message;
    }
}

} // namespace
} // namespace vellomar::cli
