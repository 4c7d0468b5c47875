// vellomar-sum's options for firmware work: settings on the command line,
// several files, standard input, escaped names, --expect, --check and JSON.

#include "CliTest.h"

#include "vellomar/FormatHex.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <sstream>

namespace vellomar::cli {
namespace {

// Runs the built program in `dir` with standard input read from `input`.
Outcome RunProgram(const TempDir& dir, std::vector<std::string> args, const std::string& input) {
    // The program's path must come first, as argv[0]. The child runs with dir as its working
    // folder, so tests can use bare names such as sums.txt.
    args.insert(args.begin(), VELLOMAR_SUM_PATH);
    return vellomar::testing::Spawn(dir, {args, dir.Path().string(), {}, input});
}

// Each firmware option on the 16 bytes 00 11 22 ... FF; the expected sums
// come from Python's struct module over the same bytes.
TEST(FirmwareOptions, EachOptionChangesTheLinesAsDocumented) {
    TempDir dir;
    std::vector<std::byte> ramp;
    for (int i = 0; i < 16; ++i) ramp.push_back(static_cast<std::byte>(i * 0x11));
    const std::string file = dir.Write("ramp.bin", ramp);
    // The sixteen bytes add up to 0x7F8, so one byte keeps F8 and its two's complement is 08; the
    // ones' complement in two bytes is F807. An excluded byte counts as the fill, 00 unless given:
    // 0x7F8 - 0xFF = 0x6F9, shown as F9. 0+2 and 1-3 overlap, yet bytes 0 to 3 are replaced once:
    // 0x7F8 - 0x66 + 4 = 0x796, shown as 96. Six bytes from offset 4 hold one whole 4-byte unit,
    // and the two left over are not summed.
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, "Start from [00000000]=00 to [0000000F]=FF\nF8\n"},
        {{"-r2", "-a2", "--endian", "big"}, "Start from [00000000]=0011 to [0000000E]=EEFF\nBC40\n"},
        {{"-r2", "-a2"}, "Start from [00000000]=1100 to [0000000E]=FFEE\n43B8\n"},
        {{"-r8", "-a8", "--endian=big"}, "Start from [00000000]=0011223344556677 to [00000008]=8899AABBCCDDEEFF\n88AACCEF11335576\n"},
        {{"--form", "twos"}, "Start from [00000000]=00 to [0000000F]=FF\n08\n"},
        {{"--form", "ones", "-a", "2"}, "Start from [00000000]=00 to [0000000F]=FF\nF807\n"},
        {{"--exclude", "F-F"}, "Start from [00000000]=00 to [0000000F]=00\nF9\n"},
        {{"--exclude", "0+2", "--exclude", "1-3", "--fill", "1"}, "Start from [00000000]=01 to [0000000F]=FF\n96\n"},
        {{"-s", "4", "-l", "6", "-r", "4", "-a", "4"}, "Start from [00000004]=77665544 to [00000004]=77665544\n77665544\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(file);
        EXPECT_EQ(RunTool(args), (Outcome{kExitOk, c.out, ""})) << ::testing::PrintToString(c.options);
    }
}

TEST(FirmwareOptions, SeveralFilesGiveOneLineEachAndGoOnPastAnUnreadableOne) {
    TempDir dir;
    const std::string a = dir.Write("a.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string b = dir.Write("b.bin", Bytes({0xFF, 0xFF}));
    const std::string missing = (dir.Path() / "missing.bin").string();
    // More than one file switches to the one-line form. The missing file sets the exit code, yet
    // b.bin after it is still summed. The two-byte sum keeps the carry: FF + FF is 01FE.
    EXPECT_EQ(RunTool({"-a", "2", a, missing, b}),
              (Outcome{kExitFileError, "000F  " + a + "\n01FE  " + b + "\n",
                       "vellomar-sum: Cannot open file \"" + missing + "\". No such file or directory\n"}));
    EXPECT_EQ(RunTool({"--one-line", a}), (Outcome{kExitOk, "0F  " + a + "\n", ""}));
}

#ifndef _WIN32 // names with line breaks and backslashes, which Windows forbids; its lists are in tests/windows
// Names are escaped as GNU checksum lists escape them, and --check reads
// them back: a list made by --one-line checks OK file by file.
TEST(FirmwareOptions, OddNamesAreEscapedAndReadBackByCheck) {
    TempDir dir;
    const std::string here = dir.Path().string();
    // The last name holds the same two blanks that separate sum and name, so the reader must split
    // at the first pair.
    const std::vector<std::string> names = {"plain.bin", "back\\slash.bin", "line\nfeed.bin", "carriage\rreturn.bin",
                                            "two  blanks.bin"};
    for (const std::string& name : names) dir.Write(name, Bytes({1, 2, 3, 4, 5}));

    std::vector<std::string> args = {"--one-line", "-r", "2", "-a", "4"};
    args.insert(args.end(), names.begin(), names.end());
    const Outcome made = RunProgram(dir, args, "/dev/null");
    // Units are little-endian pairs: 0201 + 0403 = 0604, and the fifth byte fills no unit. A
    // leading backslash marks a line whose name is escaped; blanks do not call for it.
    EXPECT_EQ(made, (Outcome{kExitOk,
                             "00000604  plain.bin\n"
                             "\\00000604  back\\\\slash.bin\n"
                             "\\00000604  line\\nfeed.bin\n"
                             "\\00000604  carriage\\rreturn.bin\n"
                             "00000604  two  blanks.bin\n",
                             ""}));
    dir.WriteText("list", made.out);
    EXPECT_EQ(RunProgram(dir, {"-r", "2", "-a", "4", "--check", "list"}, "/dev/null"),
              (Outcome{kExitOk,
                       "plain.bin: OK\n\\back\\\\slash.bin: OK\n\\line\\nfeed.bin: OK\n\\carriage\\rreturn.bin: OK\n"
                       "two  blanks.bin: OK\n",
                       ""}));
    // The same list from standard input, checked with other settings.
    const Outcome failed = RunProgram(dir, {"-c", "-"}, (dir.Path() / "list").string());
    // By default single bytes are summed, so the files give 0F where the list says 00000604.
    EXPECT_EQ(failed.code, kExitFileError);
    const std::string otherSettings = ": FAILED (computed with other settings?)\n";
    // 9 is the length of plain.bin, and the extra 1 takes in the backslash that opens the next
    // line, whose name is escaped.
    EXPECT_EQ(failed.out.substr(0, 9 + otherSettings.size() + 1), "plain.bin" + otherSettings + "\\");
    EXPECT_EQ(failed.err, "vellomar-sum: WARNING: 5 computed checksums did NOT match\n");
}
#endif

TEST(FirmwareOptions, CheckReportsEachLineAndFailsUnlessEveryLineIsOk) {
    TempDir dir;
    dir.Write("good.bin", Bytes({1, 2, 3, 4, 5}));
    dir.Write("bad.bin", Bytes({1, 2, 3, 4, 6}));
    // Rewrites the same list file before each run, so a case sees its own lines alone.
    const auto list = [&](const std::string& text) {
        dir.WriteText("sums.txt", text);
        return RunProgram(dir, {"--check", "sums.txt"}, "/dev/null");
    };
    // Lower-case digits, extra leading zeros, CR LF line ends and empty lines are accepted.
    EXPECT_EQ(list("0f  good.bin\r\n\n000F  good.bin\n"), (Outcome{kExitOk, "good.bin: OK\ngood.bin: OK\n", ""}));
    EXPECT_EQ(list("0F  good.bin\n0F  bad.bin\nnot a line\n0F  gone.bin\nFG  good.bin\n"),
              (Outcome{kExitFileError, "good.bin: OK\nbad.bin: FAILED\ngone.bin: FAILED open or read\n",
                       "vellomar-sum: sums.txt: 3: improperly formatted checksum line\n"
                       "vellomar-sum: Cannot open file \"gone.bin\". No such file or directory\n"
                       "vellomar-sum: sums.txt: 5: improperly formatted checksum line\n"
                       "vellomar-sum: WARNING: 2 lines are improperly formatted\n"
                       "vellomar-sum: WARNING: 1 listed file could not be read\n"
                       "vellomar-sum: WARNING: 1 computed checksum did NOT match\n"}));
    // A list without one usable line gets an error of its own in place of the totals. The blank
    // line is not reported as malformed.
    EXPECT_EQ(list("good.bin 0F\n\n"),
              (Outcome{kExitFileError, "",
                       "vellomar-sum: sums.txt: 1: improperly formatted checksum line\n"
                       "vellomar-sum: sums.txt: no properly formatted checksum lines found\n"}));
    EXPECT_EQ(RunProgram(dir, {"--check", "nolist"}, "/dev/null"),
              (Outcome{kExitFileError, "", "vellomar-sum: Cannot open file \"nolist\". No such file or directory\n"}));
}

TEST(FirmwareOptions, ExpectComparesTheSumLineByValue) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string lines = "Start from [00000000]=01 to [00000004]=05\n0F\n";
    // Compared as numbers, so case and leading zeros do not matter.
    for (const char* same : {"0F", "f", "000000f"}) EXPECT_EQ(RunTool({"--expect", same, five}), (Outcome{kExitOk, lines, ""}));
    // 10F is not cut to the sum's one byte, which would make it equal to 0F. The usual lines are
    // still printed on a mismatch.
    EXPECT_EQ(RunTool({"--expect", "10F", five}),
              (Outcome{kExitFileError, lines,
                       "vellomar-sum: " + five + ": checksum mismatch: expected 10F, computed 0F\n"}));
    // The comparison takes the value after --form: 0x100 - 0x0F = 0xF1.
    EXPECT_EQ(RunTool({"--expect", "F1", "--form", "twos", five}),
              (Outcome{kExitOk, "Start from [00000000]=01 to [00000004]=05\nF1\n", ""}));
}

TEST(FirmwareOptions, JsonLinesParseBackWithEveryField) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string missing = (dir.Path() / "missing.bin").string();
    // Options may stand among the files and apply to files before them too: --start=5 near the end
    // replaces -s 1 even for the first file.
    const Outcome o = RunTool({"--json", "-r", "2", "-a", "2", "--endian", "big", "--form", "ones", "-s", "1", five,
                               missing, "--start=5", five});
    EXPECT_EQ(o.code, kExitFileError);
    std::istringstream lines(o.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u);
    // Offset 5 is the end of the five-byte file, so the range is empty: first and last are null,
    // the sum is 0, and its ones' complement in two bytes is FFFF. Comparing parsed objects leaves
    // key order and spacing free.
    EXPECT_EQ(objects[0], nlohmann::json::parse(R"({"file": )" + nlohmann::json(five).dump() + R"(, "input": "binary", "read": 2, "endian": "big",
        "add": 2, "form": "ones", "algorithm": "sum", "start": "00000005", "length": "00000000", "first": null, "last": null,
        "sum": "FFFF"})"));
    EXPECT_EQ(objects[1]["file"], missing);
    EXPECT_EQ(objects[1]["error"], "Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(objects[1]["kind"], "not-found");
    EXPECT_EQ(objects[1]["errno"], ENOENT);
    // A file that failed has no sum key at all, so a reader cannot take a null or zero for a
    // result.
    EXPECT_FALSE(objects[1].contains("sum"));
    // --start was given twice; the last one counts for every file.
    EXPECT_EQ(objects[2]["start"], "00000005");
}

TEST(FirmwareOptions, JsonOfAReadRange) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const Outcome o = RunTool({"--json", "-r", "2", "-a", "2", "--endian", "big", five});
    EXPECT_EQ(o.code, kExitOk);
    // The units 0102 and 0304 add up to 0406. The fifth byte fills no unit but still counts in the
    // length.
    EXPECT_EQ(nlohmann::json::parse(o.out), nlohmann::json::parse(R"({"file": )" + nlohmann::json(five).dump() + R"(, "input": "binary", "read": 2,
        "endian": "big", "add": 2, "form": "sum", "algorithm": "sum", "start": "00000000", "length": "00000005",
        "first": {"offset": "00000000", "value": "0102"}, "last": {"offset": "00000002", "value": "304"},
        "sum": "0406"})"));
}

// JSON says what was run and on what, past what a name can claim: a model
// of the user's own shows its model line even when its name= is a
// catalogue model's, and a file name that is not UTF-8 comes with its
// bytes (only then), so that a reader can open the file again.
TEST(FirmwareOptions, JsonNamesTheModelRunAndTheFileExactly) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    // A 16-bit model that calls itself CRC-32; reporting the name alone would hide the difference.
    const std::string claim = "width=16 poly=0x1021 init=0x0000 refin=false refout=false xorout=0x0000 name=\"CRC-32\"";
    const nlohmann::json model = nlohmann::json::parse(RunTool({"--json", "--algorithm", claim, five}).out);
    EXPECT_EQ(model["algorithm"], claim);
    // A catalogue model is reported by its full catalogue name, even when asked for by a shorter
    // one.
    EXPECT_EQ(nlohmann::json::parse(RunTool({"--json", "--algorithm", "CRC-32", five}).out)["algorithm"], "CRC-32/ISO-HDLC");
    EXPECT_FALSE(model.contains("file_bytes"));
#ifndef _WIN32
    // Three ways to be invalid UTF-8: a byte that never occurs in it, a two-byte sequence cut
    // short, and an encoded surrogate.
    for (const std::string& name : {std::string("bad\xff.bin"), std::string("cut\xc3"), std::string("\xed\xa0\x80")}) {
        const std::string path = dir.Write(name, Bytes({1, 2, 3, 4, 5}));
        const nlohmann::json json = nlohmann::json::parse(RunTool({"--json", path}).out);
        std::string bytes;
        // The field holds the whole path, two digits a byte. The cast keeps a byte such as FF from
        // being sign-extended where char is signed.
        for (const char c : path) bytes += FormatHex(static_cast<unsigned char>(c), 2);
        EXPECT_EQ(json["file_bytes"], bytes) << json;
    }
    // These two bytes are one valid UTF-8 letter, so a name beyond ASCII does not by itself bring
    // in the field.
    const std::string accents = dir.Write("caf\xc3\xa9.bin", Bytes({1}));
    EXPECT_FALSE(nlohmann::json::parse(RunTool({"--json", accents}).out).contains("file_bytes"));
#endif
}

// Standard input is read as a stream, whatever it is: --start skips bytes,
// the range ends where the data does.
TEST(FirmwareOptions, StandardInputIsReadToItsEnd) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(RunProgram(dir, {"-"}, five), (Outcome{kExitOk, "Start from [00000000]=01 to [00000004]=05\n0F\n", ""}));
    // Offsets count from the start of the stream, skipped bytes included; 4 + 5 = 9.
    EXPECT_EQ(RunProgram(dir, {"-s", "3", "-"}, five), (Outcome{kExitOk, "Start from [00000003]=04 to [00000004]=05\n09\n", ""}));
    const nlohmann::json json = nlohmann::json::parse(RunProgram(dir, {"--json", "-r", "2", "-"}, five).out);
    EXPECT_EQ(json["file"], "-");
    EXPECT_EQ(json["length"], "00000005"); // the fifth byte exists, though it fills no unit
    // 0201 + 0403 = 0604, of which the one-byte sum keeps 04.
    EXPECT_EQ(json["sum"], "04");
#ifndef _WIN32 // through /bin/sh
    // A real pipe.
    const Outcome piped = vellomar::testing::Spawn(
        dir, {{"sh", "-c", "printf '\\001\\002\\003' | \"$0\" -a 2 -", VELLOMAR_SUM_PATH}, {}, {}, "/dev/null"});
    // The shell's printf sends the bytes 1, 2 and 3, which add up to 6, shown in two bytes.
    EXPECT_EQ(piped, (Outcome{kExitOk, "Start from [00000000]=01 to [00000002]=03\n0006\n", ""}));
#endif
    // Standard input can stand among named files and is listed as "-"; here both inputs hold the
    // same five bytes.
    EXPECT_EQ(RunProgram(dir, {"five.bin", "-"}, five), (Outcome{kExitOk, "0F  five.bin\n0F  -\n", ""}));
}

} // namespace
} // namespace vellomar::cli
