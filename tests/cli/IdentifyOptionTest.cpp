// vellomar-sum --identify: checksums planted with --store are found, the
// command printed first reproduces the stored value, and random bytes give
// no match.

#include "CliTest.h"
#include "ImageWriter.h"
#include "RandomBytes.h"
#include "vellomar/Identify.h"

#include "Identification.h"
#include "vellomar/SourceFile.h"
#include "vellomar/MessageName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <vector>

namespace vellomar::cli {
namespace {

using testing::Slurp;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The arguments of a printed command line, without the program's name and
// the comment after it (the test's names need no quoting).
std::vector<std::string> Arguments(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command.substr(0, command.find("  #")));
    for (std::string word; in >> word;) words.push_back(word);
    words.erase(words.begin());
    return words;
}

// The value stored at [address, address + size), as the second line of a
// command would show it read in `order`.
std::string Stored(const std::string& path, std::uint64_t address, unsigned size, bool bigEndian) {
    const std::string bytes = Slurp(path).substr(address, size);
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[bigEndian ? i : size - 1 - i]));
        hex += pair;
    }
    return hex;
}

std::string ValueLine(const Outcome& outcome) {
    const std::size_t first = outcome.out.find('\n');
    return outcome.out.substr(first + 1, outcome.out.size() - first - 2);
}

// Checksums planted by --store into random data, one file each; the first
// command --identify prints names the planted setting and reproduces the
// value.
TEST(IdentifyOption, FindsPlantedChecksumsSimplestFirst) {
    struct Case {
        const char* Name;
        std::vector<std::string> Plant; // the options --store ran with
        std::string Field;              // ADDR+N
        std::string Expected;           // in the first command printed
    };
    const Case cases[] = {
        {"byte sum, two's complement", {"--form", "twos", "--store", "FFF"}, "FFF+1", "--form twos"},
        {"16-bit words, big-endian, ones' complement",
         {"--read", "2", "--add", "2", "--endian", "big", "--form", "ones", "--store", "FFE"},
         "FFE+2",
         "--form ones"},
        {"32-bit sum of 32-bit words", {"--read", "4", "--add", "4", "--store", "FFC"}, "FFC+4", "--read 4 --add 4"},
        {"CRC-16/MODBUS", {"--algorithm", "CRC-16/MODBUS", "--store", "FFE"}, "FFE+2", "--algorithm CRC-16/MODBUS"},
        {"CRC-32 little-endian", {"--algorithm", "CRC-32", "--store", "FFC"}, "FFC+4", "--algorithm CRC-32/ISO-HDLC"},
        {"CRC-32 big-endian",
         {"--algorithm", "CRC-32", "--endian", "big", "--store", "FFC"},
         "FFC+4",
         "--algorithm CRC-32/ISO-HDLC --endian big"},
        {"STM32 words", {"--algorithm", "CRC-32/MPEG-2", "--read", "4", "--store", "FFC"}, "FFC+4",
         "--algorithm CRC-32/MPEG-2 --read 4"},
        {"field at the start", {"--algorithm", "CRC-32/BZIP2", "--start", "4", "--store", "0"}, "0+4", "--start 00000004"},
        {"a range excluding the field", {"--algorithm", "CRC-16/XMODEM", "--store", "800"}, "800+2", "--exclude 00000800+2"},
        {"CRC-24 in three bytes", {"--algorithm", "CRC-24/OPENPGP", "--endian", "big", "--store", "FFD"}, "FFD+3",
         "--algorithm CRC-24/OPENPGP --endian big"},
        {"CRC-40 in five bytes", {"--algorithm", "CRC-40/GSM", "--store", "FFB"}, "FFB+5", "--algorithm CRC-40/GSM"},
        {"Internet checksum", {"--algorithm", "internet-16", "--endian", "big", "--store", "FFE"}, "FFE+2",
         "--algorithm internet-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string file = dir.Write("fw.bin", testing::RandomBytes(0x1000, 21));
        std::vector<std::string> plant = c.Plant;
        plant.insert(plant.end(), {"--in-place", file});
        ASSERT_EQ(RunTool(plant).code, 0);
        const Outcome found = RunTool({"--identify", c.Field, file});
        ASSERT_EQ(found.code, 0) << found;
        const std::vector<std::string> lines = Lines(found.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.Expected), std::string::npos) << lines[0];
        // The first command, run, shows the stored value (in the byte order
        // its --endian names).
        const std::uint64_t address = std::stoull(c.Field.substr(0, c.Field.find('+')), nullptr, 16);
        const unsigned size = static_cast<unsigned>(std::stoul(c.Field.substr(c.Field.find('+') + 1)));
        const bool big = lines[0].find("--endian big") != std::string::npos;
        const std::string shown = ValueLine(RunTool(Arguments(lines[0])));
        EXPECT_EQ(shown.substr(shown.size() - 2 * size), Stored(file, address, size, big)) << lines[0];
    }
}

// An image with gaps, its CRC computed with the gaps as FF and stored after
// the data: found with --fill FF, over two versions of the same layout.
TEST(IdentifyOption, ImagesWithGapsAndSeveralFiles) {
    TempDir dir;
    const std::vector<testing::ImageRecordData> layout = testing::RandomImageRecords(1, 0x08000000, 6, 300, false);
    const std::uint32_t end = layout.back().Address + static_cast<std::uint32_t>(layout.back().Bytes.size());
    char last[16], field[16];
    std::snprintf(last, sizeof last, "%X", end - 1);
    std::snprintf(field, sizeof field, "%X", end);
    std::vector<std::string> files;
    for (const std::uint8_t version : {0, 1}) {
        std::vector<testing::ImageRecordData> records = layout;
        for (auto& record : records)
            for (auto& byte : record.Bytes) byte = static_cast<std::uint8_t>(byte * (version + 1) + version);
        records.push_back({end, {0, 0, 0, 0}});
        const std::string file =
            dir.WriteText("v" + std::to_string(version) + ".hex", testing::WriteIntelHex(records));
        ASSERT_EQ(RunTool({"--input", "ihex", "--fill", "FF", "--algorithm", "CRC-32/JAMCRC", "--to", last, "--store",
                           field, "--in-place", file})
                      .code,
                  0);
        files.push_back(file);
    }
    std::vector<std::string> args = {"--input", "ihex", "--identify", std::string(field) + "+4"};
    args.insert(args.end(), files.begin(), files.end());
    const Outcome found = RunTool(args);
    ASSERT_EQ(found.code, 0) << found;
    const std::vector<std::string> lines = Lines(found.out);
    EXPECT_NE(lines[0].find("--algorithm CRC-32/JAMCRC"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("--fill FF"), std::string::npos) << lines[0];
    for (const std::string& file : files) {
        std::vector<std::string> reproduce = Arguments(lines[0]);
        reproduce.resize(reproduce.size() - files.size());
        reproduce.push_back(file);
        const std::string value = ValueLine(RunTool(reproduce));
        EXPECT_EQ(RunTool({"--input", "ihex", "--algorithm", "CRC-32/JAMCRC", "--fill", "FF", "--to", last, file}).out,
                  RunTool(reproduce).out);
        EXPECT_EQ(value.size(), 8u);
    }
    // --json gives the same matches as objects.
    args.insert(args.begin(), "--json");
    const std::vector<std::string> objects = Lines(RunTool(args).out);
    ASSERT_EQ(objects.size(), lines.size());
    const auto first = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(first["algorithm"], "CRC-32/JAMCRC");
    EXPECT_EQ(first["fill"], "FF");
    EXPECT_EQ(std::string(first["command"]), lines[0].substr(0, lines[0].find("  #")));
}

// Files holding a CRC with a polynomial no catalogue entry has: with two,
// the search finds the model among the few the files give by chance, so it
// is a candidate on standard error and the exit status 1; a third file
// rules chance out, and the model is the match. Either way the command it
// prints reproduces every file's value.
TEST(IdentifyOption, FindsAnUncataloguedPolynomial) {
    TempDir dir;
    const std::string model = "width=16 poly=0x8d95 init=0x1234 refin=true refout=true xorout=0x0000";
    std::vector<std::string> files;
    for (const std::uint32_t seed : {5u, 6u, 7u}) {
        const std::string name = std::string("v").append(std::to_string(seed)).append(".bin");
        files.push_back(dir.Write(name, testing::RandomBytes(0x400, seed)));
        ASSERT_EQ(RunTool({"--algorithm", model, "--store", "3FE", "--in-place", files.back()}).code, 0);
    }
    const auto planted = [](const std::vector<std::string>& lines) {
        return std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("poly=0x8d95") != std::string::npos &&
                   line.find("--exclude 000003FE+2") != std::string::npos && line.find("--fill") == std::string::npos;
        });
    };
    // Its command, with the model as one argument, gives each file's value.
    // (Quoted for the system's shell: '...' on Linux, "..." on Windows.)
    const auto reproduces = [&](const std::string& line) {
        const std::size_t open = line.find_first_of("'\""), close = line.find(line[open], open + 1);
        const std::string found_model = line.substr(open + 1, close - open - 1);
        for (const std::string& file : files)
            EXPECT_EQ(ValueLine(RunTool({"--algorithm", found_model, "--exclude", "3FE+2", file})),
                      Stored(file, 0x3FE, 2, false));
    };

    const Outcome two = RunTool({"--identify", "3FE+2", files[0], files[1]});
    EXPECT_EQ(two.code, kExitFileError) << two;
    EXPECT_EQ(two.out, "");
    const std::vector<std::string> candidates = Lines(two.err);
    const auto candidate = planted(candidates);
    ASSERT_NE(candidate, candidates.end()) << two.err;
    EXPECT_EQ(candidate->rfind("vellomar-sum: candidate: vellomar-sum --algorithm ", 0), 0u) << *candidate;
    EXPECT_NE(candidate->find("would match by chance"), std::string::npos) << "two files leave room for chance";
    EXPECT_NE(two.err.find("vellomar-sum: 2 files leave these to chance; 3 files of the same layout rule chance out\n"),
              std::string::npos)
        << two.err;
    reproduces(*candidate);

    const Outcome three = RunTool({"--identify", "3FE+2", files[0], files[1], files[2]});
    ASSERT_EQ(three.code, kExitOk) << three;
    const std::vector<std::string> lines = Lines(three.out);
    const auto match = planted(lines);
    ASSERT_NE(match, lines.end()) << three.out;
    EXPECT_EQ(match->find("would match by chance"), std::string::npos) << *match;
    reproduces(*match);
}

// Pairs of random files hold no checksum: whatever the polynomial search
// fits to two of them is chance, so nothing is printed as a match and the
// exit status is 1; the models it found are candidates on standard error.
TEST(IdentifyOption, TwoRandomFilesGiveCandidatesNotMatches) {
    TempDir dir;
    for (const std::uint64_t seed : {11u, 12u, 13u, 14u}) {
        const std::string a = dir.Write("a.bin", testing::RandomBytes(0x200, seed));
        const std::string b = dir.Write("b.bin", testing::RandomBytes(0x200, seed + 100));
        for (const char* field : {"1FE+2", "1FF+1"}) {
            const Outcome outcome = RunTool({"--identify", field, a, b});
            EXPECT_EQ(outcome.code, kExitFileError) << seed << " " << field << ": " << outcome;
            EXPECT_EQ(outcome.out, "") << seed << " " << field;
            for (const std::string& line : Lines(outcome.err))
                EXPECT_TRUE(line.rfind("vellomar-sum: candidate: ", 0) == 0 ||
                            line.find(" files of the same layout rule chance out") != std::string::npos ||
                            line.rfind("vellomar-sum: no match among ", 0) == 0)
                    << line;
        }
    }
}

// A 32-bit CRC with a polynomial no catalogue entry has, over the data after
// a 4-byte field, in three files of different lengths: with init and xorout
// all ones the three values leave chance no room and the command printed
// gives each file's value; with an arbitrary init and xorout three values
// only just fit the model, so it is a candidate until a fourth file agrees.
TEST(IdentifyOption, FindsACrcOfAnyWidthFromThreeFilesOfDifferentLengths) {
    if (!WideCrcSearchAvailable()) GTEST_SKIP() << "built without the search for CRCs of any width";
    TempDir dir;
    const auto plant = [&](const std::string& model, std::initializer_list<std::size_t> lengths) {
        std::vector<std::string> files;
        for (const std::size_t length : lengths) {
            files.push_back(dir.Write("c" + std::to_string(files.size()) + "_" + std::to_string(length) + ".bin",
                                      testing::RandomBytes(length, length)));
            EXPECT_EQ(RunTool({"--algorithm", model, "--start", "4", "--store", "0", "--in-place", files.back()}).code, 0);
        }
        return files;
    };
    const std::vector<std::string> files =
        plant("width=32 poly=0x741b8cd7 init=0xffffffff refin=true refout=true xorout=0xffffffff", {3000, 4100, 5555});
    std::vector<std::string> ask{"--identify", "0+4"};
    ask.insert(ask.end(), files.begin(), files.end());
    const Outcome found = RunTool(ask);
    ASSERT_EQ(found.code, 0) << found;
    const std::vector<std::string> lines = Lines(found.out);
    const auto planted = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("poly=0x741b8cd7") != std::string::npos && line.find("--start 00000004 ") != std::string::npos;
    });
    ASSERT_NE(planted, lines.end()) << found.out;
    EXPECT_EQ(planted->find("would match by chance"), std::string::npos) << *planted;
    const std::size_t open = planted->find_first_of("'\""), close = planted->find((*planted)[open], open + 1);
    const std::string model = planted->substr(open + 1, close - open - 1);
    for (const std::string& file : files)
        EXPECT_EQ(ValueLine(RunTool({"--algorithm", model, "--start", "4", file})), Stored(file, 0, 4, false));

    const std::vector<std::string> arbitrary = plant(
        "width=32 poly=0x741b8cd7 init=0x12345678 refin=false refout=false xorout=0x9abcdef0", {3000, 4100, 5555, 6001});
    std::vector<std::string> three{"--identify", "0+4"};
    three.insert(three.end(), arbitrary.begin(), arbitrary.end() - 1);
    const Outcome fit = RunTool(three);
    EXPECT_EQ(fit.code, 1) << fit;
    EXPECT_NE(fit.err.find("candidate: vellomar-sum --algorithm 'width=32 poly=0x741b8cd7 init=0x12345678"),
              std::string::npos)
        << fit.err;
    EXPECT_NE(fit.err.find("4 files of the same layout rule chance out"), std::string::npos) << fit.err;
    three.push_back(arbitrary.back());
    const Outcome four = RunTool(three);
    ASSERT_EQ(four.code, 0) << four;
    EXPECT_NE(four.out.find("init=0x12345678 refin=false refout=false xorout=0x9abcdef0"), std::string::npos) << four.out;
}

// A CRC over the data after a 256-byte header: one file has as many such
// ranges by chance as the real one, so they are candidates on standard
// error and the exit status is 1; two files tell it, and the command
// printed gives each file's value.
TEST(IdentifyOption, FindsARangeAfterAHeaderFromTwoFiles) {
    TempDir dir;
    std::vector<std::string> files;
    for (const std::uint32_t seed : {31u, 32u}) {
        files.push_back(dir.Write("v" + std::to_string(seed) + ".bin", testing::RandomBytes(0x1000, seed)));
        ASSERT_EQ(RunTool({"--algorithm", "CRC-16/XMODEM", "--endian", "big", "--start", "100", "--to", "FFD", "--store", "FFE",
                           "--in-place", files.back()})
                      .code,
                  0);
    }
    const Outcome one = RunTool({"--identify", "FFE+2", files[0]});
    EXPECT_EQ(one.code, 1) << one;
    EXPECT_EQ(one.out, "");
    EXPECT_NE(one.err.find("give more files"), std::string::npos) << one.err;

    const Outcome two = RunTool({"--identify", "FFE+2", files[0], files[1]});
    ASSERT_EQ(two.code, 0) << two;
    const std::vector<std::string> lines = Lines(two.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("--algorithm CRC-16/XMODEM --endian big --start 00000100 --to 00000FFD"), std::string::npos)
        << two.out;
    for (const std::string& file : files) {
        std::vector<std::string> reproduce = Arguments(lines[0]);
        reproduce.resize(reproduce.size() - files.size());
        reproduce.push_back(file);
        EXPECT_EQ(ValueLine(RunTool(reproduce)), Stored(file, 0xFFE, 2, true));
    }
}

// Builds of different lengths with a checksum near their end, stored there
// as a build script does (--store END-4 and the range from the end): one
// search over all of them finds it, and its printed command, counting from
// the end where the files' addresses differ, passes --verify at the field
// in every file as printed.
TEST(IdentifyOption, FieldsCountedFromTheEndOfFilesOfDifferentLengths) {
    struct Case {
        std::string Algorithm;
        std::vector<std::string> Range; // as planted
        std::string Store;              // the field's start
        std::string Field;              // as --identify takes it
        std::string Printed;            // in the first command
        std::string Json;               // in its JSON object
        std::vector<std::string> Asked = {}; // range options given beside --identify
    };
    const Case cases[] = {
        {"CRC-32", {"--to", "END-5"}, "END-4", "END-4+4", "--algorithm CRC-32/ISO-HDLC --to END-5 ", R"("to":"END-5")"},
        {"CRC-32/BZIP2", {}, "END-4", "END-4-END-1", "--exclude END-4+4 ", R"("exclude":"END-4+4")"},
        {"CRC-16/XMODEM", {"--start", "100", "--to", "END-3"}, "END-2", "END-2+2", "--start 00000100 --to END-3 ",
         R"("start":"00000100","to":"END-3")"},
        {"fletcher-16", {"--start", "END-1E", "--to", "END-5"}, "END-20", "END-20+2", "--start END-1E --to END-5 ",
         R"("start":"END-1E","to":"END-5")"},
        // A trailer's CRC: its start found alike before every file's end.
        {"CRC-16/XMODEM", {"--start", "END-104", "--to", "END-3"}, "END-2", "END-2+2", "--start END-104 --to END-3 ",
         R"("start":"END-104","to":"END-3")"},
        // The same range asked for, counted from the end.
        {"CRC-16/XMODEM", {"--start", "END-104", "--to", "END-3"}, "END-2", "END-2+2", "--start END-104 --to END-3 ",
         R"("start":"END-104","to":"END-3")", {"--start", "END-104", "--to", "END-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Algorithm);
        TempDir dir;
        std::vector<std::string> files;
        for (const std::size_t length : {0x700u, 0x9A1u, 0xC00u}) {
            files.push_back(dir.Write(std::string("v").append(std::to_string(length)).append(".bin"),
                                      testing::RandomBytes(length, static_cast<std::uint32_t>(length))));
            std::vector<std::string> plant = {"--algorithm", c.Algorithm, "--store", c.Store, "--in-place", files.back()};
            plant.insert(plant.begin(), c.Range.begin(), c.Range.end());
            ASSERT_EQ(RunTool(plant).code, 0);
        }
        std::vector<std::string> ask = {"--identify", c.Field};
        ask.insert(ask.end(), c.Asked.begin(), c.Asked.end());
        ask.insert(ask.end(), files.begin(), files.end());
        const Outcome found = RunTool(ask);
        ASSERT_EQ(found.code, 0) << found;
        const std::vector<std::string> lines = Lines(found.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.Printed), std::string::npos) << found.out;
        std::vector<std::string> verify = Arguments(lines[0]);
        verify.insert(verify.end() - static_cast<std::ptrdiff_t>(files.size()), {"--verify", c.Store});
        const Outcome checked = RunTool(verify);
        EXPECT_EQ(checked.code, 0) << checked;
        for (const std::string& file : files)
            EXPECT_NE(checked.out.find(MessageName(file) + ": OK"), std::string::npos) << checked.out;
        // JSON gives the range as the command does.
        ask.push_back("--json");
        const Outcome json = RunTool(ask);
        EXPECT_NE(Lines(json.out).at(0).find(c.Json), std::string::npos) << json.out;
    }
}

// The same addresses store and check a value in each file, and an image's
// end is its highest address + 1.
TEST(IdentifyOption, StoreAndVerifyFromTheEndOfBinariesAndImages) {
    TempDir dir;
    std::vector<std::string> binaries;
    for (const std::size_t length : {0x100u, 0x345u}) {
        binaries.push_back(dir.Write(std::string("b").append(std::to_string(length)).append(".bin"),
                                     testing::RandomBytes(length, 3)));
        const Outcome stored =
            RunTool({"--algorithm", "CRC-32", "--to", "END-5", "--store", "END-4", "--in-place", binaries.back()});
        ASSERT_EQ(stored.code, 0) << stored;
        // The value lies in the last four bytes, over all before them.
        char last[16];
        std::snprintf(last, sizeof last, "%zX", length - 5);
        EXPECT_EQ(ValueLine(RunTool({"--algorithm", "CRC-32", "--to", last, binaries.back()})),
                  Stored(binaries.back(), length - 4, 4, false));
    }
    const std::vector<std::string> verify = {"--algorithm", "CRC-32", "--to", "END-5", "--verify", "END-4"};
    std::vector<std::string> both = verify;
    both.insert(both.end(), binaries.begin(), binaries.end());
    EXPECT_EQ(RunTool(both).code, 0) << RunTool(both);
    std::string changed = Slurp(binaries[1]);
    changed[10] = static_cast<char>(changed[10] ^ 1);
    ASSERT_EQ(dir.WriteText("b837.bin", changed), binaries[1]);
    const Outcome failed = RunTool(both);
    EXPECT_EQ(failed.code, 1) << failed;
    EXPECT_NE(failed.out.find(MessageName(binaries[1]) + ": FAILED"), std::string::npos) << failed.out;

    // Images of three lengths at 08000000, the field their last 4 bytes.
    std::vector<std::string> images;
    for (const std::size_t blocks : {3u, 5u, 8u}) {
        std::vector<testing::ImageRecordData> records =
            testing::RandomImageRecords(static_cast<std::uint32_t>(blocks), 0x08000000, blocks, 200, false);
        const std::uint32_t end = records.back().Address + static_cast<std::uint32_t>(records.back().Bytes.size());
        records.push_back({end, {0, 0, 0, 0}});
        images.push_back(
            dir.WriteText(std::string("i").append(std::to_string(blocks)).append(".hex"), testing::WriteIntelHex(records)));
        const Outcome stored = RunTool({"--input", "ihex", "--algorithm", "CRC-32/MPEG-2", "--to", "END-5", "--store",
                                        "END-4", "--in-place", images.back(), "--debug"});
        ASSERT_EQ(stored.code, 0) << stored;
        char line[64];
        std::snprintf(line, sizeof line, "--store END-4: END is at %08X, so %08X", end + 4, end);
        EXPECT_NE(stored.err.find(line), std::string::npos) << stored.err;
    }
    std::vector<std::string> ask = {"--input", "ihex", "--identify", "END-4+4"};
    ask.insert(ask.end(), images.begin(), images.end());
    const Outcome found = RunTool(ask);
    ASSERT_EQ(found.code, 0) << found;
    const std::vector<std::string> lines = Lines(found.out);
    EXPECT_NE(lines[0].find("--input ihex --algorithm CRC-32/MPEG-2 --to END-5 "), std::string::npos) << found.out;
    std::vector<std::string> check = Arguments(lines[0]);
    check.insert(check.end() - static_cast<std::ptrdiff_t>(images.size()), {"--verify", "END-4"});
    const Outcome checked = RunTool(check);
    EXPECT_EQ(checked.code, 0) << checked;
    for (const std::string& image : images)
        EXPECT_NE(checked.out.find(MessageName(image) + ": OK"), std::string::npos) << checked.out;
}

// Random bytes hold no checksum: nothing matches, exit 1, and the message
// says how many combinations were tried.
TEST(IdentifyOption, NothingPlantedNothingFound) {
    TempDir dir;
    const std::string file = dir.Write("noise.bin", testing::RandomBytes(0x1000, 77));
    const Outcome found = RunTool({"--identify", "FFC-FFF", file});
    EXPECT_EQ(found.code, 1) << found;
    EXPECT_EQ(found.out, "");
    EXPECT_NE(found.err.find("no match among "), std::string::npos) << found.err;
    EXPECT_NE(found.err.find(" combinations tried"), std::string::npos) << found.err;
    // It says which ranges were tried and how to try another.
    EXPECT_NE(found.err.find(" combinations tried over 00000000-00000FFB (up to the field) and 00000000-00000FFF "
                             "(the whole data, the field as fill); --start and --to narrow the search"),
              std::string::npos)
        << found.err;
    const Outcome asked = RunTool({"--identify", "FFC+4", "--start", "10", file});
    EXPECT_NE(asked.err.find(" and 00000010-00000FFF (as asked); "), std::string::npos) << asked.err;
}

// Each computation is listed once, by its simplest command: a CRC over
// bytes is not listed again over big-endian words (the same bytes fed in
// the same order), nor a binary with --fill FF where no field reads as fill;
// addresses have the range line's digits.
TEST(IdentifyOption, EquivalentCommandsAreListedOnce) {
    TempDir dir;
    const std::string file = dir.Write("fw.bin", testing::RandomBytes(0x1000, 9));
    ASSERT_EQ(RunTool({"--algorithm", "CRC-32/MPEG-2", "--to", "FFB", "--store", "FFC", "--in-place", file}).code, 0);
    const Outcome found = RunTool({"--identify", "FFC+4", file});
    ASSERT_EQ(found.code, 0) << found;
    const std::vector<std::string> lines = Lines(found.out);
    EXPECT_EQ(lines[0].substr(0, lines[0].find("  #")),
              "vellomar-sum --algorithm CRC-32/MPEG-2 --to 00000FFB " + file);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("CRC-32/MPEG-2 --read"), std::string::npos) << found.out;
        if (line.find("--exclude") == std::string::npos) {
            EXPECT_EQ(line.find("--fill"), std::string::npos) << found.out;
        }
    }
    // The range asked for and the same range found by its start are one
    // command, printed once.
    const std::string part = dir.Write("part.bin", testing::RandomBytes(0x1000, 10));
    ASSERT_EQ(RunTool({"--algorithm", "CRC-32", "--start", "100", "--to", "FFB", "--store", "FFC", "--in-place", part}).code, 0);
    const Outcome asked = RunTool({"--identify", "FFC+4", "--start", "100", "--to", "FFB", part});
    ASSERT_EQ(asked.code, 0) << asked;
    std::vector<std::string> commands;
    for (const std::string& line : Lines(asked.out)) commands.push_back(line.substr(0, line.find("  #")));
    std::vector<std::string> unique = commands;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(unique.size(), commands.size()) << asked.out;
    // The session's rule: words big-endian and a fill over no gap are plain bytes.
    std::vector<IdentifyMatch> matches(3);
    for (IdentifyMatch& match : matches) {
        match.Algo = *FindAlgorithm("CRC-16/MODBUS");
        match.Range = {0, 0x100};
    }
    matches[1].Read = UnitWidth::Four;
    matches[1].Order = ByteOrder::Big;
    matches[2].Fill = std::byte{0xFF};
    const std::vector<IdentifyInput> inputs{LoadIdentifyInput(OpenSourceFile(file), "binary", "")};
    std::vector<IdentifyMatch> kept = matches;
    DropEquivalentMatches(kept, inputs);
    EXPECT_EQ(kept.size(), 1u);
    // A little-endian word order and an excluded field's fill do count.
    matches[1].Order = ByteOrder::Little;
    matches[2].Excluded = ChecksumRange{0xFC, 4};
    kept = matches;
    DropEquivalentMatches(kept, inputs);
    EXPECT_EQ(kept.size(), 3u);
}

TEST(IdentifyOption, Refusals) {
    TempDir dir;
    const std::string file = dir.Write("fw.bin", testing::RandomBytes(64, 1));
    const std::string shorter = dir.Write("short.bin", testing::RandomBytes(48, 2));
    const struct {
        std::vector<std::string> Args;
        int Code;
    } cases[] = {
        {{"--identify", "10+9", file}, kExitUsage},
        {{"--identify", "10+4", "--algorithm", "crc-32", file}, kExitUsage},
        {{"--identify", "10+4", "--read", "2", file}, kExitUsage},
        {{"--identify", "10+4", "-"}, kExitUsage},
        {{"--identify", "X+4", file}, kExitUsage},
        {{"--identify", "3E+4", file}, kExitFileError}, // runs past the file's end
        {{"--identify", "11A0", file}, kExitUsage},
        {{"--identify", "END-2+4", file}, kExitUsage},
        {{"--identify", "END-41+4", file}, kExitUsage}, // before address 0, as an unknown symbol
        // A start counted from the end lies at another address in a file of
        // another length; so does a field from the end beside a fixed range.
        {{"--identify", "END-4+4", "--start", "END-10", file, shorter}, kExitUsage},
        {{"--identify", "3C+4", "--to", "END-5", file, shorter}, kExitUsage},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunTool(c.Args);
        EXPECT_EQ(outcome.code, c.Code) << c.Args[1] << ": " << outcome;
        EXPECT_FALSE(outcome.err.empty());
    }
    // A field without its size says so and what it may be.
    EXPECT_EQ(RunTool({"--identify", "11A0", file}).err,
              "vellomar-sum: option --identify: \"11A0\" gives where the field starts but not its size: 11A0+1 to "
              "11A0+8 for a value of 1 to 8 bytes (11A0+4 for a 32-bit CRC)\n");
}

// --identify's JSON: each match gives its range's last byte ("to"), a
// searched model its model line; no match is one object that says so with
// the number of combinations tried. The field takes 0x as every address.
TEST(IdentifyOption, JsonSaysWhereARangeEndsAndWhenNothingMatched) {
    TempDir dir;
    const std::string file = dir.Write("fw.bin", testing::RandomBytes(0x100, 4));
    ASSERT_EQ(RunTool({"--algorithm", "crc-16/modbus", "--to", "FD", "--store", "FE", "--in-place", file}).code, 0);
    const Outcome plain = RunTool({"--identify", "FE+2", "--json", file});
    const Outcome prefixed = RunTool({"--identify", "0xFE+0x2", "--json", file});
    ASSERT_EQ(plain.code, kExitOk) << plain;
    EXPECT_EQ(prefixed, plain);
    const std::vector<std::string> lines = Lines(plain.out);
    ASSERT_FALSE(lines.empty());
    bool modbus = false;
    for (const std::string& line : lines) {
        const auto object = nlohmann::json::parse(line);
        ASSERT_TRUE(object.contains("to")) << line;
        if (object["algorithm"] == "CRC-16/MODBUS" && object["start"] == "00000000" && object["exclude"].is_null()) {
            EXPECT_EQ(object["to"], "000000FD");
            modbus = true;
        }
    }
    EXPECT_TRUE(modbus) << plain.out;

    const std::string noise = dir.Write("noise.bin", testing::RandomBytes(0x100, 77));
    const Outcome none = RunTool({"--identify", "FC+4", "--json", noise});
    EXPECT_EQ(none.code, kExitFileError);
    const auto object = nlohmann::json::parse(none.out);
    EXPECT_TRUE(object["match"].is_null());
    EXPECT_GT(object["tried"].get<std::uint64_t>(), 0u);
    EXPECT_NE(none.err.find("no match among " + std::to_string(object["tried"].get<std::uint64_t>())),
              std::string::npos);
}

#ifdef __linux__
// A pseudo-file is read as the stream it is, into memory as a file is: a
// search over it, with or without a match, never an internal error.
TEST(IdentifyOption, APseudoFileIsSearchedAsAStream) {
    const Outcome outcome = RunTool({"--identify", "0+4", "/proc/version"});
    EXPECT_NE(outcome.code, kExitUsage) << outcome;
    EXPECT_EQ(outcome.err.find("internal error"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("combinations tried"), std::string::npos) << outcome.err;
}
#endif

// A field whose end runs past FFFFFFFFFFFFFFFF is an error in what was
// asked, as the engine's check says, whatever the file: exit 2 and an
// "Input error!" line as for the other field errors, and no match made up
// from bytes before the file's.
TEST(IdentifyOption, AFieldPastTheLastAddressIsAnInputError) {
    TempDir dir;
    const std::string file = dir.Write("fw.bin", testing::RandomBytes(64, 1));
    for (const auto& [text, field] : {std::pair<std::string, std::string>{"FFFFFFFFFFFFFFFF+4", "FFFFFFFFFFFFFFFF+4"},
                                      {"FFFFFFFFFFFFFFF9+8", "FFFFFFFFFFFFFFF9+8"},
                                      {"0xFFFFFFFFFFFFFFFF-0x10000000000000000", ""},
                                      {"0xfffffffffffffffe+4", "FFFFFFFFFFFFFFFE+4"}}) {
        const Outcome outcome = RunTool({"--identify", text, "--json", file});
        EXPECT_EQ(outcome.code, kExitUsage) << text;
        EXPECT_EQ(outcome.out, "") << text;
        if (!field.empty())
            EXPECT_EQ(outcome.err, "vellomar-sum: Input error! (--identify \"" + text + "\"): the field " + field +
                                       " runs past the last address there is, FFFFFFFFFFFFFFFF.\n");
        else
            EXPECT_EQ(outcome.err.rfind("vellomar-sum: Input error! (--identify \"" + text + "\"): ", 0), 0u)
                << outcome.err;
    }
    // Ending at FFFFFFFFFFFFFFFF is no input error: that file has no data there.
    EXPECT_EQ(RunTool({"--identify", "FFFFFFFFFFFFFFFC+4", file}).code, kExitFileError);
}

} // namespace
} // namespace vellomar::cli
