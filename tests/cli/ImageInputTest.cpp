// vellomar-sum --input ihex, srec and auto: an image sums as the binary it
// was made from, damage is refused naming the line, and the sums agree with
// srec_cat's checksum filters over random images with gaps.

#include "CliTest.h"

#include "vellomar/FormatHex.h"
#include "ImageWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

namespace vellomar::cli {
namespace {

using vellomar::testing::ImageRecordData;

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// The bytes of a binary as records from address 0, 32 bytes each, in a
// shuffled order.
std::vector<ImageRecordData> RecordsOf(const std::vector<std::byte>& bytes) {
    std::vector<ImageRecordData> records;
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
        ImageRecordData record{static_cast<std::uint32_t>(at), {}};
        for (std::size_t i = at; i < std::min(bytes.size(), at + 32); ++i)
            record.Bytes.push_back(std::to_integer<std::uint8_t>(bytes[i]));
        records.push_back(record);
    }
    std::mt19937 random(3);
    std::shuffle(records.begin(), records.end(), random);
    return records;
}

TEST(ImageInput, AnImageSumsAsTheBinaryItWasMadeFrom) {
    TempDir dir;
    std::vector<std::byte> bytes(3001);
    std::mt19937 random(11);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    const std::string bin = dir.Write("rom.bin", bytes);
    const auto records = RecordsOf(bytes);
    const std::string hex = dir.WriteText("rom.hex", testing::WriteIntelHex(records));
    const std::string srec = dir.WriteText("rom.s19", testing::WriteSRecords(records, "\r\n"));

    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"-r", "2", "-a", "2", "--endian", "big"},
        {"-r", "4", "-a", "4", "--form", "twos"},
        {"-r", "8", "-a", "8", "--form", "ones", "--endian", "big"},
        {"--exclude", "10-1F", "--exclude", "BB8+100", "--fill", "AA", "-a", "2"},
        {"-s", "3", "-l", "100", "-r", "2"},
        {"-s", "7F0", "-t", "FFFF", "-r", "4", "-a", "4"},
        {"--threads", "1", "-r", "2", "-a", "8"},
    };
    for (const auto& options : optionSets) {
        const Outcome binary = RunTool(With(options, {bin}));
        ASSERT_EQ(binary.code, kExitOk) << binary.err;
        for (const auto& [input, file] : {std::pair{"ihex", hex}, {"srec", srec}, {"auto", hex}, {"auto", srec}}) {
            // The same warnings (a range clipped to the data), naming the image.
            Outcome want = binary;
            for (std::size_t at; (at = want.err.find(bin)) != std::string::npos;) want.err.replace(at, bin.size(), file);
            // An image's start defaults to its lowest address; from 0 here,
            // which --start 0 says as well.
            EXPECT_EQ(RunTool(With(With(options, {"--input", input}), {file})), want)
                << input << ' ' << ::testing::PrintToString(options);
            if (options.empty() || options[0] != "-s") {
                EXPECT_EQ(RunTool(With(With(options, {"--input", input, "--start", "0"}), {file})), want);
            }
        }
    }
    // Check lists and JSON read images too.
    const Outcome list = RunTool({"--input", "auto", "--one-line", "-a", "4", bin, hex, srec});
    EXPECT_EQ(list.code, kExitOk);
    const std::string sum = list.out.substr(0, 8);
    EXPECT_EQ(list.out, sum + "  " + bin + "\n" + sum + "  " + hex + "\n" + sum + "  " + srec + "\n");
    const std::string listPath = dir.WriteText("sums", list.out);
    EXPECT_EQ(RunTool({"--input", "auto", "-a", "4", "-c", listPath}),
              (Outcome{kExitOk, bin + ": OK\n" + hex + ": OK\n" + srec + ": OK\n", ""}));
    const Outcome json = RunTool({"--input", "auto", "--json", hex, srec, bin});
    EXPECT_NE(json.out.find(R"("input":"ihex")"), std::string::npos);
    EXPECT_NE(json.out.find(R"("input":"srec")"), std::string::npos);
    EXPECT_NE(json.out.find(R"("input":"binary")"), std::string::npos);
}

// An image's range runs from its lowest to its highest data address unless
// told otherwise; gaps read as the fill byte.
TEST(ImageInput, DefaultRangeAndGaps) {
    TempDir dir;
    const std::string hex = dir.WriteText("gaps.hex",
                                      testing::WriteIntelHex({{0x1000, {0x11, 0x22}}, {0x1004, {0x33}}}));
    EXPECT_EQ(RunTool({"--input", "ihex", hex}), (Outcome{kExitOk, "Start from [00001000]=11 to [00001004]=33\n66\n", ""}));
    EXPECT_EQ(RunTool({"--input", "ihex", "--fill", "1", "-a", "2", hex}),
              (Outcome{kExitOk, "Start from [00001000]=11 to [00001004]=33\n0068\n", ""}));
    EXPECT_EQ(RunTool({"--input", "ihex", "-s", "FFE", "-l", "4", "--fill", "FF", "-a", "2", hex}),
              (Outcome{kExitOk, "Start from [00000FFE]=FF to [00001001]=22\n0231\n", ""}));
    // An end one below the start is an empty range, as for files; lower is
    // refused.
    EXPECT_EQ(RunTool({"--input", "ihex", "-t", "FFF", hex}).out, "Start from [00001000]=\n00\n");
    EXPECT_EQ(RunTool({"--input", "ihex", "-t", "FFE", hex}),
              (Outcome{kExitUsage, "",
                       "vellomar-sum: " + hex + ": The end offset lies before the image's lowest address, 00001000.\n"}));
    EXPECT_EQ(nlohmann::json::parse(RunTool({"--input", "ihex", "--json", "-t", "FFE", hex}).out)["kind"],
              "inverted-range");
}

TEST(ImageInput, DamageIsRefusedNamingTheLineAndNothingIsSummed) {
    TempDir dir;
    const std::string bad = dir.WriteText("bad.hex", ":0400100001020304E3\n:00000001FF\n");
    const std::string good = dir.WriteText("good.hex", ":0400100001020304E2\n:00000001FF\n");
    const std::string bin = dir.Write("bin.bin", {std::byte{0x7F}, std::byte{'E'}, std::byte{'L'}, std::byte{'F'}});
    EXPECT_EQ(RunTool({"--input", "auto", bad, good}),
              (Outcome{kExitFileError, "0A  " + good + "\n",
                       "vellomar-sum: Cannot read image \"" + bad +
                           "\" at line 1. The record's checksum is E3, but its bytes give E2\n"}));
    EXPECT_EQ(RunTool({"--input", "ihex", bin}).code, kExitFileError);
    EXPECT_EQ(RunTool({"--input", "ihex", bin}).err,
              "vellomar-sum: Cannot read image \"" + bin + "\" at line 1. The line starts with byte 7F, not with \":\"\n");
    // auto reads anything else as its bytes.
    EXPECT_EQ(RunTool({"--input", "auto", bin}), RunTool({bin}));
    // JSON says what kind of damage, and that no system error is behind it.
    const nlohmann::json json = nlohmann::json::parse(RunTool({"--input", "auto", "--json", bad}).out);
    EXPECT_EQ(json["input"], "ihex");
    EXPECT_EQ(json["error"], "Cannot read image \"" + bad + "\" at line 1. The record's checksum is E3, but its bytes give E2");
    EXPECT_EQ(json["kind"], "checksum");
    EXPECT_TRUE(json["errno"].is_null());
    EXPECT_EQ(RunTool({"--input", "srec", "-"}).code, kExitUsage);
    // The format's aliases and keys in any case name it; another word does not.
    for (const char* alias : {"hex", "HEX", "IHex"}) EXPECT_EQ(RunTool({"--input", alias, good}), RunTool({"--input", "ihex", good})) << alias;
    EXPECT_EQ(RunTool({"--input", "intel", good}).code, kExitUsage);
}

// A check list may name - (standard input) for a file, but an image cannot
// be read from a stream: that entry fails with a message, as an unreadable
// file does, where the program once aborted.
TEST(ImageInput, AListedStandardInputIsRefusedForAnImage) {
    TempDir dir;
    const std::string list = dir.WriteText("list", "00  -\n");
    const std::string image = dir.WriteText("image.hex", ":00000001FF\n");
    for (const char* input : {"ihex", "srec"}) {
        EXPECT_EQ(vellomar::testing::Spawn(dir, {{VELLOMAR_SUM_PATH, "--input", input, "-c", list}, {}, {}, image}),
                  (Outcome{kExitFileError, "-: FAILED open or read\n",
                           "vellomar-sum: Cannot read image \"-\". An Intel HEX or S-record image cannot be read from a "
                           "stream such as standard input; name the file\n"
                           "vellomar-sum: WARNING: 1 listed file could not be read\n"}))
            << input;
    }
}

// srec_cat's checksum filters as the oracle: units aligned from address 0
// (so the range starts at a multiple of 8 and holds whole units), holes
// filled with the fill byte, an excluded span cut out and filled too, the
// sum written in the unit's byte order and read back from its output.
TEST(ImageInput, SumsAgreeWithSrecCat) {
    TempDir dir;
    if (vellomar::testing::Spawn(dir, {{"srec_cat", "-version"}, {}, {}, "/dev/null"}).code != 0)
        GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const auto records = testing::RandomImageRecords(seed, 0x10000 * seed - 0x300, 6, 700, true);
        const std::string hex = dir.WriteText("r.hex", testing::WriteIntelHex(records));
        const std::string srec = dir.WriteText("r.s28", testing::WriteSRecords(records));
        const auto image = testing::ImageBytes(records);
        const std::uint64_t lo = image.begin()->first & ~std::uint64_t{7};
        const std::uint64_t length = (image.rbegin()->first + 1 - lo) / 8 * 8;
        const std::uint64_t exclusion = lo + length / 3;
        for (const char* width : {"1", "2", "4"}) {
            for (const char* endian : {"little", "big"}) {
                for (const auto& [form, filter] : {std::pair{"sum", "positive"}, {"twos", "negative"}, {"ones", "bitnot"}}) {
                    const std::string fill = seed == 2 ? "00" : "A5";
                    const std::string add = width; // the sum as wide as the units
                    const std::string at = "0xFFFFFF00";
                    const std::string end = "0x" + FormatHex(lo + length, 1);
                    const std::string excludedEnd = "0x" + FormatHex(exclusion + 13, 1);
                    const Outcome oracle = vellomar::testing::Spawn(
                        dir, {{"srec_cat", hex, "-intel", "-crop", "0x" + FormatHex(lo, 1), end, "-exclude",
                               "0x" + FormatHex(exclusion, 1), excludedEnd, "-fill", "0x" + fill,
                               "0x" + FormatHex(lo, 1), end,
                               std::string("-checksum-") + filter + "-" + endian + "-endian", at, add, width, "-crop",
                               at, "0xFFFFFF0" + add, "-offset", "-" + at, "-o", "-", "-binary"},
                              {}, {}, "/dev/null"});
                    ASSERT_EQ(oracle.code, 0) << oracle.err;
                    ASSERT_EQ(oracle.out.size(), std::stoul(add));
                    std::uint64_t value = 0;
                    for (std::size_t i = 0; i < oracle.out.size(); ++i) {
                        const std::uint64_t byte = static_cast<unsigned char>(oracle.out[i]);
                        value |= byte << (8 * (std::string(endian) == "big" ? oracle.out.size() - 1 - i : i));
                    }
                    const std::string want = FormatHex(value, 2 * static_cast<int>(oracle.out.size()));
                    for (const std::string& file : {hex, srec}) {
                        const Outcome ours = RunTool({"--input", "auto", "-s", FormatHex(lo, 1), "-l",
                                                      FormatHex(length, 1), "-r", width, "-a", add, "--endian",
                                                      endian, "--form", form, "--fill", fill, "--exclude",
                                                      FormatHex(exclusion, 1) + "+D", file});
                        ASSERT_EQ(ours.code, kExitOk) << ours.err;
                        EXPECT_EQ(ours.out.substr(ours.out.find('\n') + 1), want + "\n")
                            << file << " seed " << seed << " width " << width << ' ' << endian << ' ' << form;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace vellomar::cli
