// vellomar-sum --verify, --store-endian, --pad and --strict around a stored
// value: the checks release builds run, the byte order of the stored value
// apart from the units', and the refusals that keep a wrong file from being
// written.

#include "CliTest.h"
#include "ImageWriter.h"
#include "RandomBytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace vellomar::cli {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// A 4 KiB application followed by its CRC-32/MPEG-2 over little-endian
// words, stored in either byte order.
struct Firmware {
    TempDir dir;
    std::string little, big, bare;
    const std::vector<std::string> options{"--algorithm", "CRC-32/MPEG-2", "--read", "4", "--to", "FFB"};

    Firmware() {
        bare = dir.Write("bare.bin", testing::RandomBytes(0x1000, 5));
        little = (dir.Path() / "little.bin").string();
        big = (dir.Path() / "big.bin").string();
        EXPECT_EQ(RunTool(With(options, {"--store", "FFC", "-o", little, bare})).code, kExitOk);
        EXPECT_EQ(RunTool(With(options, {"--store-endian", "big", "--store", "FFC", "-o", big, bare})).code, kExitOk);
    }
};

TEST(VerifyOption, SaysOkOrFailedPerFileInTheStoredOrder) {
    Firmware f;
    // The value itself, and its bytes in each order.
    const Outcome sum = RunTool(With(f.options, {"--exclude", "FFC+4", f.little}));
    const std::string value = sum.out.substr(sum.out.find('\n') + 1, 8);
    const std::string swapped = value.substr(6, 2) + value.substr(4, 2) + value.substr(2, 2) + value.substr(0, 2);

    EXPECT_EQ(RunTool(With(f.options, {"--verify", "FFC", f.little})), (Outcome{kExitOk, f.little + ": OK\n", ""}));
    EXPECT_EQ(RunTool(With(f.options, {"--store-endian", "big", "--verify", "0xFFC", f.big})),
              (Outcome{kExitOk, f.big + ": OK\n", ""}));
    // Read in the other order, each file's bytes tell another number.
    EXPECT_EQ(RunTool(With(f.options, {"--verify", "FFC", f.little, f.big})),
              (Outcome{kExitFileError,
                       f.little + ": OK\n" + f.big + ": FAILED (stored " + swapped + ", computed " + value + ")\n", ""}));
    EXPECT_EQ(RunTool(With(f.options, {"--quiet", "--verify", "FFC", f.little, f.big})).out,
              f.big + ": FAILED (stored " + swapped + ", computed " + value + ")\n");
    EXPECT_EQ(RunTool(With(f.options, {"--status", "--verify", "FFC", f.little, f.big})),
              (Outcome{kExitFileError, "", ""}));
    EXPECT_EQ(RunTool(With(f.options, {"--status", "--verify", "FFC", f.little})), (Outcome{kExitOk, "", ""}));
    // The bare file holds no value there.
    EXPECT_EQ(RunTool(With(f.options, {"--verify", "FFC", f.bare})).code, kExitFileError);

    const Outcome json = RunTool(With(f.options, {"--json", "--verify", "FFC", f.little, f.big}));
    EXPECT_EQ(json.code, kExitFileError);
    const auto first = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
    const auto second = nlohmann::json::parse(json.out.substr(json.out.find('\n') + 1));
    EXPECT_EQ(first["sum"], value);
    EXPECT_EQ(first["verify"], (nlohmann::json{{"address", "00000FFC"}, {"stored", value}, {"ok", true}}));
    EXPECT_EQ(second["verify"], (nlohmann::json{{"address", "00000FFC"}, {"stored", swapped}, {"ok", false}}));
}

TEST(VerifyOption, StoreEndianOrdersTheStoredBytesAlone) {
    Firmware f;
    const std::string out = (f.dir.Path() / "j.bin").string();
    const auto json = [&](std::initializer_list<std::string> extra) {
        std::vector<std::string> args = f.options;
        args.insert(args.end(), extra);
        args.insert(args.end(), {"--json", "--store", "FFC", "-o", out, f.bare});
        return nlohmann::json::parse(RunTool(args).out);
    };
    const auto little = json({});
    const auto big = json({"--store-endian", "big"});
    const std::string sum = little["sum"];
    // The units' order is the same in both; only the stored bytes turn.
    EXPECT_EQ(little["endian"], big["endian"]);
    EXPECT_EQ(big["sum"], sum);
    EXPECT_EQ(big["stored"]["bytes"], sum);
    EXPECT_EQ(little["stored"]["bytes"], sum.substr(6, 2) + sum.substr(4, 2) + sum.substr(2, 2) + sum.substr(0, 2));
}

TEST(VerifyOption, CommandsThatDoNotGoTogether) {
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--verify", "0", "--store", "0", "-o", "x", "a"}, "--verify checks a stored value; --store does not go with it"},
        {{"--verify", "0", "--expect", "0", "a"}, "--verify checks a stored value; --expect does not go with it"},
        {{"--verify", "0", "--one-line", "a"}, "--verify prints its own lines; --list-header and --one-line do not apply"},
        {{"--store-endian", "middle", "a"}, "option --store-endian takes little or big, not \"middle\""},
        {{"--verify", "xyz", "a"}, "Input error! (--verify \"xyz\")" + kRule},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTool(c.Args);
        EXPECT_EQ(o.code, kExitUsage) << o;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "vellomar-sum: " + c.Message);
    }
}

// What is refused or warned of before a wrong file could be written.
TEST(VerifyOption, StoresThatWouldNotBeTheCopysOwnAreRefused) {
    TempDir dir;
    const std::string app = dir.Write("app.bin", testing::RandomBytes(0x120, 2));
    const std::string out = (dir.Path() / "out.bin").string();
    const std::vector<std::string> crc{"--fill", "FF", "--algorithm", "CRC-32", "--to", "3FFB"};

    // Past the data without --pad: clipped (said), and the store refused.
    Outcome o = RunTool(With(crc, {"--store", "3FFC", "-o", out, app}));
    EXPECT_EQ(o.code, kExitFileError) << o;
    EXPECT_NE(o.err.find("the range is clipped to the data, which ends at 0000011F, not 00003FFB"), std::string::npos);
    EXPECT_NE(o.err.find("--pad"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    // With --strict, the clipped range fails before anything is written.
    o = RunTool(With(crc, {"--strict", "--store", "3FFC", "-o", out, app}));
    EXPECT_EQ(o.code, kExitFileError);
    EXPECT_NE(o.err.find("--strict: nothing was stored"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    // With --pad: stored, and the copy verifies.
    o = RunTool(With(crc, {"--pad", "--store", "3FFC", "-o", out, app}));
    ASSERT_EQ(o.code, kExitOk) << o;
    EXPECT_EQ(o.out.substr(0, o.out.find(']')), "Start from [00000000"); // the range as asked: to 3FFB
    EXPECT_NE(o.out.find(" to [00003FFB]=FF\n"), std::string::npos) << o.out; // its last unit, the fill
    EXPECT_EQ(fs::file_size(out), 0x4000u);
    EXPECT_EQ(RunTool(With(crc, {"--pad", "--verify", "3FFC", out})).out, out + ": OK\n");
    fs::remove(out);

    // An empty range with --strict fails before a store writes anything.
    o = RunTool({"--strict", "--start", "200", "--store", "0", "-o", out, app});
    EXPECT_EQ(o.code, kExitFileError);
    EXPECT_FALSE(fs::exists(out));

    // A HEX file read as bytes for want of --input is refused.
    const std::vector<testing::ImageRecordData> records{{0x08000000, std::vector<std::uint8_t>(64, 0x5A)}};
    const std::string hex = dir.WriteText("app.hex", testing::WriteIntelHex(records));
    o = RunTool({"--store", "08000040", "-o", (dir.Path() / "o.hex").string(), hex});
    EXPECT_EQ(o.code, kExitUsage);
    EXPECT_NE(o.err.find("give --input ihex (or --input auto)"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "o.hex"));
    // So is one whose records break only further on; a binary that merely
    // starts with a record mark is stored into as its bytes.
    const std::string damaged = dir.WriteText("damaged.hex", testing::WriteIntelHex(records) + ":0400000BAD\n");
    o = RunTool({"--store", "08000040", "-o", (dir.Path() / "o.hex").string(), damaged});
    EXPECT_EQ(o.code, kExitUsage) << o;
    for (const std::string start : {"S", ":", "\n\n:10"}) {
        const std::string binary = dir.WriteText("marked.bin", start + std::string(60, '\x07'));
        o = RunTool({"--to", "1F", "--store", "20", "-o", out, binary});
        EXPECT_EQ(o.code, kExitOk) << start << o;
        EXPECT_EQ(RunTool({"--to", "1F", "--verify", "20", out}).out, out + ": OK\n") << start;
        fs::remove(out);
    }

    // A CRC's field inside its range is warned of; a two's complement's is not.
    o = RunTool({"--algorithm", "CRC-32", "--store", "11C", "-o", out, app});
    EXPECT_EQ(o.code, kExitOk);
    EXPECT_NE(o.err.find("lies inside the range and is read there as the fill byte"), std::string::npos);
    o = RunTool({"--form", "twos", "--store", "11F", "-o", out, app});
    EXPECT_EQ(o, (Outcome{kExitOk, o.out, ""}));
}

// Every command --identify prints, with --verify at the field appended,
// passes on the file it was found in: also where the value lies in the
// other byte order than the words.
TEST(VerifyOption, IdentifiedCommandsVerifyTheirFile) {
    Firmware f;
    for (const std::string& file : {f.little, f.big}) {
        const Outcome found = RunTool({"--identify", "FFC+4", file});
        ASSERT_EQ(found.code, kExitOk) << found;
        std::size_t commands = 0;
        for (std::size_t at = 0; at < found.out.size();) {
            const std::size_t end = found.out.find('\n', at);
            std::string command = found.out.substr(at, end - at);
            at = end + 1;
            command = command.substr(0, command.find("  #"));
            // vellomar-sum OPTION VALUE ... FILE, the file last
            std::vector<std::string> words;
            for (std::size_t w = command.find(' ') + 1; w < command.size();) {
                const std::size_t e = std::min(command.find(' ', w), command.size());
                words.push_back(command.substr(w, e - w));
                w = e + 1;
            }
            ASSERT_EQ(words.back(), file);
            words.pop_back();
            words.insert(words.end(), {"--verify", "FFC", file});
            EXPECT_EQ(RunTool(words), (Outcome{kExitOk, file + ": OK\n", ""})) << command;
            ++commands;
        }
        EXPECT_GT(commands, 0u);
        if (file == f.big) {
            EXPECT_NE(found.out.find("--store-endian big"), std::string::npos) << found.out;
        }
    }
}

} // namespace
} // namespace vellomar::cli
