/*
 * Runs the command through RunTool and checks its exit code, standard output and standard error as
 * separate results. Two tests are tables: small input files go in, and one loop holds each row
 * against the outcome. The other two pin the start of the help and version texts and compare a
 * --debug run with a plain one. Results go to standard output, while warnings, errors and debug
 * notes go to standard error, so a message on the wrong stream fails a case.
 */
#include "CliTest.h"

#include "vellomar/Kernels.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vellomar::cli {
namespace {

// A range without data still counts as success: it prints an empty first value and a zero sum as
// wide as --add asks, and the reason goes to standard error.
TEST(RunCli, PrintsExactlyTheTwoLinesTheWindowShows) {
    TempDir dir;
    // Five bytes leave a remainder for units of 2 and 4. With -r 2 -a 2 the sum is 0201 + 0403 =
    // 0604; the last unit starts at 00000002 and byte 05 is left out.
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string empty = dir.Write("empty.bin", {});
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string warning; // what holds no data, after "vellomar-sum: FILE: the range holds no data: "
        // The default lets rows without clipping omit this field. Asking for --to 5 when the last
        // byte is at 00000004 sets it to 00000005.
        std::string clippedAt = {}; // the asked last byte, for a range clipped to the data
    } cases[] = {
        {{five}, "Start from [00000000]=01 to [00000004]=05\n0F\n", ""},
        {{"-r", "2", "-a", "2", five}, "Start from [00000000]=0201 to [00000002]=403\n0604\n", ""},
        {{"-r4", "-a4", five}, "Start from [00000000]=04030201 to [00000000]=4030201\n04030201\n", ""},
        {{"--start", "1", five}, "Start from [00000001]=02 to [00000004]=05\n0E\n", ""},
        {{"--start", "1", "--to", "3", five}, "Start from [00000001]=02 to [00000003]=04\n09\n", ""},
        {{"--to", "5", five}, "Start from [00000000]=01 to [00000004]=05\n0F\n", "", "00000005"},
        {{"--start", "2", "--to", "1", five}, "Start from [00000002]=\n00\n", "its length is 0"},
        {{"--length", "0", "-a", "4", five}, "Start from [00000000]=\n00000000\n", "its length is 0"},
        {{"--start", "FFFFFFFF", five}, "Start from [FFFFFFFF]=\n00\n", "the file ends at 00000005"},
        {{empty}, "Start from [00000000]=\n00\n", "the file ends at 00000000"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTool(c.args);
        EXPECT_EQ(o.code, kExitOk) << o.err;
        EXPECT_EQ(o.out, c.out);
        // Clipping is tested first, so a row that sets clippedAt has its warning ignored. The
        // no-data text takes the file name from the last argument, so FILE must end each row.
        EXPECT_EQ(o.err, !c.clippedAt.empty() ? ClipWarning(five, "00000004", c.clippedAt)
                         : c.warning.empty()  ? ""
                                              : "vellomar-sum: " + c.args.back() + ": the range holds no data: " +
                                                   c.warning + "\n");
    }
}

// An end one below the start is an empty range, as 2 to 1 in the test above; further below is an
// error, as 10 to E here. The 17-digit length is hexadecimal 2^64, one more than 64 bits hold.
TEST(RunCli, ErrorsGoToStandardErrorWithTheirExitCodes) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    // Only the path is built and nothing is written there, so opening it fails.
    const std::string missing = (dir.Path() / "missing.bin").string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string errStart;
    } cases[] = {
        {{"--start", "0x1G", five}, kExitUsage, "vellomar-sum: Input error! (--start \"0x1G\")" + kRule + "\n"},
        {{"--length", "10000000000000000", five}, kExitUsage,
         "vellomar-sum: Input error! (--length \"10000000000000000\")" + kRule + "\n"},
        {{"--to", "", five}, kExitUsage, "vellomar-sum: Input error! (--to \"\")" + kRule + "\n"},
        {{"--start", "x", missing}, kExitUsage, "vellomar-sum: Input error! (--start \"x\")" + kRule + "\n"},
        {{"--start", "10", "--to", "E", five}, kExitUsage,
         "vellomar-sum: The end offset lies before the start offset.\n"},
        {{"--read", "3", five}, kExitUsage, "vellomar-sum: option --read takes 1, 2, 4 or 8, not \"3\"\nUsage: "},
        // Every option is checked before any file is opened.
        {{"--start", "2", "--to", "0", missing}, kExitUsage, "vellomar-sum: The end offset lies before the start offset.\n"},
        {{"--fill", "1FF", missing}, kExitUsage, "vellomar-sum: Input error! (--fill \"1FF\")" + kFillRule + "\n"},
        {{missing}, kExitFileError,
         "vellomar-sum: Cannot open file \"" + missing + "\". No such file or directory\n"},
        {{dir.Path().string()}, kExitFileError,
         "vellomar-sum: Cannot open file \"" + dir.Path().string() + "\". Is a directory\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTool(c.args);
        EXPECT_EQ(o.code, c.code) << c.errStart;
        EXPECT_EQ(o.out, "");
        // Only the start is compared, because the --read error goes on with the usage text. A
        // shorter message also fails here, since substr stops at its end.
        EXPECT_EQ(o.err.substr(0, c.errStart.size()), c.errStart);
    }
}

TEST(RunCli, HelpAndVersionGoToStandardOutput) {
    const Outcome help = RunTool({"--help"});
    EXPECT_EQ(help.code, kExitOk);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.out.rfind("Usage: vellomar-sum ", 0), 0u);
    const Outcome version = RunTool({"-V"});
    EXPECT_EQ(version.code, kExitOk);
    EXPECT_EQ(version.out.rfind("vellomar-sum (Vellomar) ", 0), 0u);
}

// --debug names the instruction set the kernels run on standard error and
// changes nothing else.
TEST(RunCli, DebugNamesTheKernelsChosen) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const Outcome plain = RunTool({five});
    const Outcome debug = RunTool({"--debug", five});
    EXPECT_EQ(debug.code, plain.code);
    EXPECT_EQ(debug.out, plain.out);
    // The expected name is looked up at run time, so the test holds on machines with different
    // instruction sets.
    EXPECT_EQ(debug.err.rfind(std::string("vellomar-sum: kernels: ") + IsaName(DetectIsa()) + " (block sums, hex decoding)", 0), 0u)
        << debug.err;
    // Then the CRC kernel the pass runs, by the name the benchmarks use.
    bool named = false;
    // A name counts only if its kernel is the one in use and the message shows it. The closing
    // semicolon stops a name that merely begins a longer one from matching.
    for (const auto& [name, kernel] : AvailableKernels().Crc)
        named |=
            kernel == Kernels().Crc.Kernel && debug.err.find(std::string("; CRCs: ") + name + ";") != std::string::npos;
    EXPECT_TRUE(named) << debug.err;
}

} // namespace
} // namespace vellomar::cli
