// Check lists that carry their settings: --list-header writes them as a
// comment line, --check reads them back (the command line winning), and a
// sum of another width fails as "computed with other settings?". Also
// --quiet and --status.

#include "CliTest.h"

#include "ListHeader.h"
#include "Options.h"
#include "vellomar/CrcModel.h"

#include "ImageWriter.h"
#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellomar::cli {
namespace {

using vellomar::testing::RandomBytes;
using vellomar::testing::Slurp;

struct Fixture {
    TempDir Dir;
    std::string A = Dir.Write("a.bin", RandomBytes(1000, 1));
    std::string B = Dir.Write("b.bin", RandomBytes(777, 2));

    // The list the arguments print, written as a file.
    std::string List(const std::string& name, std::vector<std::string> args) const {
        args.insert(args.end(), {A, B});
        const Outcome made = RunTool(args);
        EXPECT_EQ(made.code, kExitOk) << made;
        return Dir.WriteText(name, made.out);
    }
};

// Whatever the settings, a list with its header checks OK with no options,
// and the same list without the header does not.
TEST(ListHeader, RoundTripsTheSettingsThatShapeTheSums) {
    Fixture f;
    const std::string image = f.Dir.WriteText("fw.hex", testing::WriteIntelHex({{0x1000, {1, 2, 3, 4, 5, 6, 7, 8}}}));
    const std::vector<std::string> settings[] = {
        {"--read", "4", "--add", "4", "--endian", "big"},
        {"-s", "0x10", "-l", "100", "--form", "twos", "-a", "2"},
        {"-s", "8", "--to", "2FF", "--exclude", "20-2F", "--exclude", "40+4", "--fill", "A5", "-a", "8", "-r", "8"},
        {"--algorithm", "CRC-16/MODBUS", "-r", "2", "--endian", "big"},
        {"--algorithm", "width=8 poly=0x07 init=0x00 refin=false refout=false xorout=0x55 check=0xa1 residue=0xac "
                        "name=\"mine\""},
        {"--algorithm", "adler-32", "--start", "1"},
    };
    for (const auto& args : settings) {
        SCOPED_TRACE(args.front() + " " + args[1]);
        std::vector<std::string> withHeader = args;
        withHeader.push_back("--list-header");
        const std::string list = f.List("with.txt", withHeader);
        EXPECT_EQ(RunTool({"-c", list}), (Outcome{kExitOk, f.A + ": OK\n" + f.B + ": OK\n", ""}));

        // The same lines without their header are checked with the defaults.
        const std::string bare = f.List("bare.txt", args);
        EXPECT_EQ(Slurp(list).substr(Slurp(list).find('\n') + 1), Slurp(bare));
        EXPECT_EQ(RunTool({"-c", bare}).code, kExitFileError);
    }
    // An image's settings too: --input comes back with the header.
    const Outcome listed = RunTool({"--list-header", "--input", "auto", "-a", "2", image});
    EXPECT_EQ(listed.out, "# vellomar-sum --add 2 --input auto\n0024  " + image + "\n");
    EXPECT_EQ(RunTool({"-c", f.Dir.WriteText("image.txt", listed.out)}), (Outcome{kExitOk, image + ": OK\n", ""}));
}

// Any value comes back from the header as it was given, whatever it holds:
// a model whose name holds a quote, a line feed, a tab, a backslash or a
// CR, read back by the same rows as the command line's: each list checks
// OK, the header gives back the very model and options given, and they
// print the same header again.
TEST(ListHeader, AnyValueRoundTripsThroughTheHeader) {
    Fixture f;
    const std::string model = "width=16 poly=0x8005 init=0xffff refin=true refout=true xorout=0x0000 name=";
    const std::vector<std::vector<std::string>> settings = {
        {"--algorithm", model + "\"it's\""},
        {"--algorithm", model + "\"two\nlines\""},
        {"--algorithm", model + "\"tab\there\""},
        {"--algorithm", model + "\"back\\slash\\n\""},
        {"--algorithm", model + "\"'\\''\""},
        {"--algorithm", model + "\"cr\r\""},
        {"--exclude", "0x10+4", "--fill", "0XA5", "--start", "8", "--to", "300"},
        {"--algorithm", model + "\"a b\"", "--exclude", "20-2F", "--exclude", "40+4", "--read", "2"},
    };
    for (const auto& args : settings) {
        SCOPED_TRACE(args[1]);
        std::vector<std::string> withHeader = args;
        withHeader.push_back("--list-header");
        const std::string list = f.List("with.txt", withHeader);
        const std::string text = Slurp(list);
        // One header line, then one line a file.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
        EXPECT_EQ(RunTool({"-c", list}), (Outcome{kExitOk, f.A + ": OK\n" + f.B + ": OK\n", ""})) << text;
        const std::string header = text.substr(0, text.find('\n'));
        std::vector<std::string> given = args;
        given.push_back(f.A);
        const CommandLine asked = std::get<CommandLine>(ParseCommandLine(given));
        const std::vector<std::string> plain = {f.A};
        const auto read = ApplyListHeader(header, std::get<CommandLine>(ParseCommandLine(plain)));
        ASSERT_TRUE(std::holds_alternative<HeaderSettings>(read)) << std::get<std::string>(read);
        const CommandLine& back = std::get<HeaderSettings>(read).Line;
        EXPECT_TRUE(back.Settings.Algo == asked.Settings.Algo);
        if (const CrcModel* model = ModelOf(asked.Settings.Algo)) {
            EXPECT_EQ(ModelOf(back.Settings.Algo)->Name, model->Name);
        }
        EXPECT_EQ(ListedOptions(back), ListedOptions(asked));
        // Read back through the header, the options print the same header.
        std::vector<std::string> again = args;
        again.insert(again.end(), {"--list-header", f.A});
        const Outcome printed = RunTool(again);
        EXPECT_EQ(printed.out.substr(0, printed.out.find('\n')), header);
    }
}

TEST(ListHeader, TheHeaderLineNamesTheOptionsThatDifferFromTheirDefaults) {
    Fixture f;
    const struct {
        std::vector<std::string> Args;
        std::string Header;
    } cases[] = {
        {{}, "# vellomar-sum"},
        {{"--read", "4", "--add", "4", "--endian", "big"}, "# vellomar-sum --read 4 --add 4 --endian big"},
        {{"--endian", "big", "--add", "4", "--read", "4"}, "# vellomar-sum --read 4 --add 4 --endian big"},
        {{"--read", "1", "--endian", "little", "--fill", "0"}, "# vellomar-sum"},
        {{"-s", "0X00ff", "-t", "0x1FFFFFFFF", "--exclude", "0x10-0x13", "--fill", "ff", "--form", "ones"},
         "# vellomar-sum --start FF --to 1FFFFFFFF --form ones --exclude 10+4 --fill FF"},
        {{"--algorithm", "crc-32", "-a", "1"}, ""}, // refused: --add beside an algorithm
        {{"--algorithm", "CRC-32C"}, "# vellomar-sum --algorithm CRC-32/ISCSI"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--list-header", f.A, f.B});
        const Outcome o = RunTool(args);
        if (c.Header.empty()) {
            EXPECT_EQ(o.code, kExitUsage);
            continue;
        }
        EXPECT_EQ(o.code, kExitOk) << o;
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.Header);
    }
    // Without --list-header the lines are exactly those of today; with it and
    // one FILE, the list's form (one line a FILE) follows the header.
    EXPECT_EQ(RunTool({f.A, f.B}).out.substr(0, 1) == "#", false);
    const std::string one = RunTool({"--one-line", f.A}).out;
    EXPECT_EQ(RunTool({"--list-header", f.A}).out, "# vellomar-sum\n" + one);
}

TEST(ListHeader, TheCommandLineWinsOverTheHeaderWithANote) {
    Fixture f;
    const std::string list = f.List("list.txt", {"--list-header", "--read", "2", "--add", "4", "--fill", "EE"});
    // Given again at the same value: the note, and the sums still agree.
    EXPECT_EQ(
        RunTool({"-c", list, "-a", "4"}),
        (Outcome{kExitOk, f.A + ": OK\n" + f.B + ": OK\n",
                 "vellomar-sum: " + list + ": the list's header says --add 4; the command line's setting is used\n"}));
    // Another width: the header's --read still holds, the command line's
    // --add is used, and the sums fail as made with other settings.
    const Outcome other = RunTool({"-c", list, "--add=2"});
    EXPECT_EQ(other.code, kExitFileError);
    EXPECT_EQ(other.out,
              f.A + ": FAILED (computed with other settings?)\n" + f.B + ": FAILED (computed with other settings?)\n");
    // Options the header does not set take the command line's value without
    // a note: --endian big changes the 2-byte units the header reads.
    const Outcome endian = RunTool({"-c", list, "--endian", "big"});
    EXPECT_EQ(endian.err, "vellomar-sum: WARNING: 2 computed checksums did NOT match\n");
    EXPECT_EQ(endian.out, f.A + ": FAILED\n" + f.B + ": FAILED\n");
    // --to on the command line replaces the header's --length as one range.
    const std::string ranged = f.List("ranged.txt", {"--list-header", "--length", "10"});
    EXPECT_EQ(RunTool({"-c", ranged, "--to", "F"}).code, kExitOk);
    EXPECT_NE(RunTool({"-c", ranged, "--to", "F"}).err.find("header says --length 10;"), std::string::npos);

    // A header whose options do not read is refused, naming why.
    const std::string bad = f.Dir.WriteText("bad.txt", "# vellomar-sum --read 3\n00  " + f.A + "\n");
    EXPECT_EQ(RunTool({"-c", bad}),
              (Outcome{kExitFileError, "",
                       "vellomar-sum: " + bad +
                           ": 1: the header's options do not read: option --read takes 1, 2, 4 or 8, not \"3\"\n"}));
    // Other comment lines stay improperly formatted lines, as before.
    const std::string later = f.Dir.WriteText("later.txt", Slurp(f.List("x.txt", {})) + "# vellomar-sum --read 2\n");
    EXPECT_NE(RunTool({"-c", later}).err.find(": 3: improperly formatted checksum line"), std::string::npos);
}

TEST(ListHeader, AnotherDigitCountFailsAsOtherSettingsAndTheSameCountBare) {
    Fixture f;
    const std::string list = f.List("list.txt", {"--add", "4"}); // no header
    const struct {
        std::vector<std::string> Args;
        std::string Verdict;
    } cases[] = {
        {{"-a", "4"}, ": OK"},
        {{}, ": FAILED (computed with other settings?)"},
        {{"-a", "8"}, ": OK"}, // sums are compared by value, and these fit in 32 bits
        {{"--algorithm", "CRC-16/XMODEM"}, ": FAILED (computed with other settings?)"},
        {{"--algorithm", "CRC-32"}, ": FAILED"}, // eight digits, as listed
        {{"-a", "4", "-r", "4"}, ": FAILED"},    // the same width, another sum
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"-c", list});
        EXPECT_EQ(RunTool(args).out, f.A + c.Verdict + "\n" + f.B + c.Verdict + "\n") << c.Verdict;
    }
}

TEST(ListHeader, QuietLeavesOutOkLinesAndStatusPrintsNothing) {
    Fixture f;
    const std::string missing = (f.Dir.Path() / "missing.bin").string();
    const std::string list = f.List("list.txt", {"--list-header", "-a", "2"});
    const std::string good = Slurp(list);
    const std::string broken = f.Dir.WriteText("broken.txt", good + "0000  " + missing + "\nnot a line\n");
    const std::string openError = "vellomar-sum: Cannot open file \"" + missing + "\". No such file or directory\n";

    EXPECT_EQ(RunTool({"-c", list, "--quiet"}), (Outcome{kExitOk, "", ""}));
    EXPECT_EQ(RunTool({"-c", list, "--status"}), (Outcome{kExitOk, "", ""}));
    const Outcome quiet = RunTool({"-c", broken, "--quiet"});
    EXPECT_EQ(quiet.code, kExitFileError);
    EXPECT_EQ(quiet.out, missing + ": FAILED open or read\n");
    EXPECT_NE(quiet.err.find("improperly formatted"), std::string::npos);
    // --status: only what stops a file being read, as sha256sum does.
    EXPECT_EQ(RunTool({"-c", broken, "--status"}), (Outcome{kExitFileError, "", openError}));
    EXPECT_EQ(RunTool({"-c", list, "--status", "-a", "4"}), (Outcome{kExitFileError, "", ""}));
}

TEST(ListHeader, OptionsThatDoNotGoTogether) {
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--check"}, "--check: 1 required LIST missing"},
        {{"--quiet", "a"}, "--quiet and --status go with --check or --verify"},
        {{"--status", "a"}, "--quiet and --status go with --check or --verify"},
        {{"--list-header", "--json", "a"}, "--list-header goes with lines, not with --json"},
        {{"--list-header", "-c", "l"}, "--list-header goes with the lists that FILEs give, not with --check"},
        {{"--list-header", "--store", "0", "--in-place", "a"}, "--list-header cannot be combined with --store"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTool(c.Args);
        EXPECT_EQ(o.code, kExitUsage);
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "vellomar-sum: " + c.Message);
    }
}

} // namespace
} // namespace vellomar::cli
