// What vellomar-sum says on standard error besides errors: a range that
// holds no data, which --strict makes a failure, and a hint for a firmware
// image summed as bytes.

#include "CliTest.h"

#include "ImageWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vellomar::cli {
namespace {

TEST(Warnings, ARangeThatHoldsNoDataPrintsItsLinesAndWarnsOrFailsWithStrict) {
    TempDir dir;
    const std::string bin = dir.Write("fw.bin", Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    // Data at 1000 to 1003 and 1008, a gap between.
    const std::string hex =
        dir.WriteText("fw.hex", testing::WriteIntelHex({{0x1000, {0x11, 0x22, 0x33, 0x44}}, {0x1008, {0x55}}}));
    const std::string dataLies = ": the range holds no data: the image's data lies from 00001000 to 00001008";
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Out;
        std::string Warning; // after "vellomar-sum: FILE"; empty: none
    } cases[] = {
        {"start at the end of a binary",
         {"-s", "8", bin},
         "Start from [00000008]=\n00\n",
         ": the range holds no data: the file ends at 00000008"},
        {"start past the end of a binary",
         {"-s", "100000000", "-l", "10", bin},
         "Start from [100000000]=\n00\n",
         ": the range holds no data: the file ends at 00000008"},
        {"a length of 0",
         {"-s", "2", "-l", "0", bin},
         "Start from [00000002]=\n00\n",
         ": the range holds no data: its length is 0"},
        {"less than one unit before the end",
         {"-s", "6", "-r", "4", bin},
         "Start from [00000006]=\n00\n",
         ": the range holds no data: its 2 bytes make no whole 4-byte unit"},
        {"a binary's last unit",
         {"-s", "4", "-r", "4", bin},
         "Start from [00000004]=08070605 to [00000004]=8070605\n05\n",
         ""},
        // Today's refusal ("lies before the image's lowest address") mended:
        // a start past the highest address is an empty range, as for a binary.
        {"start past an image's end", {"--input", "ihex", "-s", "2000", hex}, "Start from [00002000]=\n00\n", dataLies},
        {"start just past an image's end",
         {"--input", "auto", "-s", "0x1009", hex},
         "Start from [00001009]=\n00\n",
         dataLies},
        {"a range in the gap before the first record",
         {"--input", "ihex", "-s", "0", "-l", "1000", hex},
         "Start from [00000000]=00 to [00000FFF]=00\n00\n",
         dataLies},
        {"a range touching the first record",
         {"--input", "ihex", "-s", "0", "-l", "1001", hex},
         "Start from [00000000]=00 to [00001000]=11\n11\n",
         ""},
        {"a range in the gap between records",
         {"--input", "ihex", "-s", "1004", "-l", "4", hex},
         "Start from [00001004]=00 to [00001007]=00\n00\n",
         ": the range holds no data: no record gives a byte from 00001004 to 00001007"},
        {"a range touching the second record",
         {"--input", "ihex", "-s", "1004", "-t", "1008", hex},
         "Start from [00001004]=00 to [00001008]=55\n55\n",
         ""},
        {"an empty range at the lowest address",
         {"--input", "ihex", "-t", "FFF", hex},
         "Start from [00001000]=\n00\n",
         ": the range holds no data: its length is 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = c.Args.back();
        const std::string warning = c.Warning.empty() ? "" : "vellomar-sum: " + file + c.Warning + "\n";
        EXPECT_EQ(RunTool(c.Args), (Outcome{kExitOk, c.Out, warning}));
        std::vector<std::string> strict = c.Args;
        strict.insert(strict.begin(), "--strict");
        EXPECT_EQ(RunTool(strict), (Outcome{c.Warning.empty() ? kExitOk : kExitFileError, c.Out, warning}));
    }

    // With several files each one warns for itself; --strict fails the
    // command, and the other files' lines still come.
    const std::string shorter = dir.Write("short.bin", Bytes({9, 9, 9}));
    EXPECT_EQ(RunTool({"--strict", "-s", "6", "-r", "2", shorter, bin}),
              (Outcome{kExitFileError, "00  " + shorter + "\n07  " + bin + "\n",
                       "vellomar-sum: " + shorter + ": the range holds no data: the file ends at 00000003\n"}));
}

// Without --input, a FILE named as images are gets a one-line hint; it is
// still summed as its bytes.
TEST(Warnings, AFileNamedAsAnImageGetsAHintWhenReadAsBytes) {
    TempDir dir;
    const struct {
        const char* Name;
        bool Hint;
    } cases[] = {
        {"fw.hex", true},   {"fw.ihx", true},   {"fw.ihex", true}, {"fw.s19", true},      {"fw.s28", true},
        {"fw.s37", true},   {"fw.srec", true},  {"fw.mot", true},  {"fw.sx", true},       {"FW.HEX", true},
        {"fw.S19", true},   {"a.b.Srec", true}, {"fw.bin", false}, {"fw.hex.bin", false}, {"hex", false},
        {"fw.hexx", false}, {"fw.s1", false},   {"fw.", false},    {"fwhex", false},
    };
    const std::string text = ":0400100001020304E2\n:00000001FF\n";
    const std::string folder = (dir.Path() / "d.hex").string();
    std::filesystem::create_directory(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.WriteText(c.Name, text);
        const Outcome asBytes = RunTool({"--one-line", path});
        EXPECT_EQ(asBytes.code, kExitOk);
        EXPECT_EQ(asBytes.out, RunTool({"--one-line", "--input", "binary", path}).out);
        EXPECT_EQ(asBytes.err, c.Hint
                                   ? "vellomar-sum: " + path +
                                         ": read as its bytes; for the memory its records describe, use --input auto\n"
                                   : "");
        for (const char* input : {"binary", "auto"}) EXPECT_EQ(RunTool({"--input", input, path}).err, "") << input;
    }
    // The name's last part counts, not a folder's.
    EXPECT_EQ(RunTool({dir.WriteText("d.hex/plain", text)}).err, "");
}

} // namespace
} // namespace vellomar::cli
