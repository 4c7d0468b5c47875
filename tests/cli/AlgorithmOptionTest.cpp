// vellomar-sum --algorithm: every catalogue CRC by name or model line,
// Fletcher and Adler, fed word by word as hardware is, with the options that
// shape only the additive sum refused beside them.

#include "CliTest.h"
#include "RandomBytes.h"

#include "vellomar/CrcModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vellomar::cli {
namespace {

// The second line of the command's output.
std::string ValueLine(const Outcome& outcome) {
    // The count leaves out the first line, its newline and the final newline: for "A\nDD\n", first
    // is 1 and the size 5, so 2 characters remain. Empty output gives an empty string, because
    // npos + 1 wraps to 0, so a failed run shows up as a mismatch and not as an exception.
    const std::size_t first = outcome.out.find('\n');
    return outcome.out.substr(first + 1, outcome.out.size() - first - 2);
}

TEST(AlgorithmOption, EveryCatalogueEntryGivesItsCheckValueByNameAndByModelLine) {
    TempDir dir;
    const std::string check = dir.WriteText("check.txt", "123456789");
    for (const CrcModel& model : CrcCatalogue()) {
        // One hexadecimal digit per four bits, rounded up: width 16 gives 4 digits, width 5 gives
        // (5 + 3) / 4 = 2. The value is padded with zeros to that length, so a check value with
        // leading zeros must be printed in full.
        const int digits = static_cast<int>((model.Width + 3) / 4);
        char want[24];
        // Dereferences Check, so each model in the catalogue has to carry a check value.
        std::snprintf(want, sizeof want, "%0*llX", digits, static_cast<unsigned long long>(*model.Check));
        const Outcome byName = RunTool({"--algorithm", model.Name, check});
        ASSERT_EQ(byName.code, kExitOk) << model.Name << ": " << byName.err;
        EXPECT_EQ(ValueLine(byName), want) << model.Name;
        // The nine digits lie at offsets 0 to 8, and the line shows the first and last byte read:
        // '1' is 31 and '9' is 39.
        EXPECT_EQ(byName.out.substr(0, byName.out.find('\n')), "Start from [00000000]=31 to [00000008]=39");
        // Compares the whole outcome with the run by name, so a model spelled out as parameters
        // may not differ from its named entry in the output either.
        EXPECT_EQ(RunTool({"--algorithm", ModelLine(model), check}), byName) << model.Name;
    }
}

TEST(AlgorithmOption, AliasesFletcherAdlerAndPublishedValues) {
    TempDir dir;
    const std::string check = dir.WriteText("check.txt", "123456789");
    const std::string abcde = dir.WriteText("abcde", "abcde");
    const std::string wikipedia = dir.WriteText("wikipedia", "Wikipedia");
    // Some values can be followed by hand. For "sum", 31 to 39 add up to 1DD, of which the
    // one-byte sum keeps DD. For FLETCHER-32, "abcde" is the little-endian words 6261, 6463 and
    // 0065, the odd last byte filled up with zero, and they add up to C729, the low half of the
    // value. The mixed spellings show that case does not matter in a name.
    const struct {
        std::vector<std::string> args;
        std::string value;
    } cases[] = {
        {{"--algorithm", "crc-32", check}, "CBF43926"},
        {{"--algorithm", "CRC-16/CCITT-FALSE", check}, "29B1"},
        {{"--algorithm", "CRC-16/CCITT", check}, "2189"},
        {{"--algorithm", "CRC-32C", check}, "E3069283"},
        {{"--algorithm", "CRC-16", check}, "BB3D"},
        {{"--algorithm", "fletcher-16", abcde}, "C8F0"},
        {{"--algorithm", "FLETCHER-32", abcde}, "F04FC729"},
        {{"--algorithm", "adler-32", wikipedia}, "11E60398"},
        {{"--algorithm", "sum", check}, "DD"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunTool(c.args);
        EXPECT_EQ(outcome.code, kExitOk) << c.args[1] << ": " << outcome.err;
        EXPECT_EQ(ValueLine(outcome), c.value) << c.args[1];
    }
}

// --read 4 feeds each little-endian word most significant byte first, as a
// CRC unit fed from 32-bit flash reads does: the same as the bytes of each
// word reversed, read one by one; --endian big feeds the bytes in file order.
TEST(AlgorithmOption, WordsAreFedMostSignificantByteFirst) {
    TempDir dir;
    // 4099 bytes make 1024 whole words and leave three bytes over, which fill no word.
    const std::vector<std::byte> words = testing::RandomBytes(4096 + 3, 7);
    std::vector<std::byte> swapped = words;
    for (std::size_t at = 0; at + 4 <= swapped.size(); at += 4) std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    // Cuts the copy to 4099 / 4 * 4 = 4096 bytes, because a run with --read 4 is expected to leave
    // the three trailing bytes out.
    swapped.resize(words.size() / 4 * 4);
    const std::string wordFile = dir.Write("words.bin", words);
    const std::string swappedFile = dir.Write("swapped.bin", swapped);
    for (const char* name : {"CRC-32/MPEG-2", "CRC-16/XMODEM", "adler-32"}) {
        EXPECT_EQ(ValueLine(RunTool({"--algorithm", name, "--read", "4", wordFile})),
                  ValueLine(RunTool({"--algorithm", name, swappedFile})))
            << name;
        // --length is hexadecimal, so 1000 is the same 4096 bytes; without it the byte-wise run
        // would take in the three trailing bytes and differ.
        EXPECT_EQ(ValueLine(RunTool({"--algorithm", name, "--read", "4", "--endian", "big", wordFile})),
                  ValueLine(RunTool({"--algorithm", name, "--length", "1000", wordFile})))
            << name;
    }
}

// Python's zlib and binascii as outside oracles, over a file large enough to
// be sliced among workers.
TEST(AlgorithmOption, AgreesWithPythonOnALargeFileReadOnSeveralThreads) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 is a program of the host, out of reach of a Windows test";
#endif
    TempDir dir;
    // The 13 bytes over 20 MiB make the length odd, so the data does not end on a word or block
    // boundary.
    const std::string file = dir.Write("large.bin", testing::RandomBytes((20u << 20) + 13, 3));
    // Prints both values on one line, eight digits, a space and four digits, which is why the
    // comparisons below cut at 0 and 9. crc_hqx started from 0 is CRC-16/XMODEM.
    const std::string script = "import binascii, sys, zlib\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "print('%08X %04X' % (zlib.crc32(data), binascii.crc_hqx(data, 0)))\n";
    const std::string scriptPath = dir.WriteText("oracle.py", script);
    const Outcome python = Spawn(dir, {{"python3", scriptPath, file}, {}, {}, "/dev/null"});
    // Stops here on failure, since substr(9, 4) throws on output shorter than nine characters.
    ASSERT_EQ(python.code, 0) << python.err;
    // The value must not depend on the number of threads, so each count is held against the same
    // oracle output.
    for (const char* threads : {"1", "2", "3"}) {
        EXPECT_EQ(ValueLine(RunTool({"--threads", threads, "--algorithm", "CRC-32", file})), python.out.substr(0, 8));
        EXPECT_EQ(ValueLine(RunTool({"--threads", threads, "--algorithm", "CRC-16/XMODEM", file})),
                  python.out.substr(9, 4));
    }
}

// srec_cat (Debian's srecord) as another oracle: the CRC it stores with
// -crc32-l-e (CRC-32/ISO-HDLC) and -crc16-b-e (by default the augmented
// CCITT CRC, CRC-16/SPI-FUJITSU; with -xmodem, CRC-16/XMODEM), over random
// data, whole and over a range.
TEST(AlgorithmOption, AgreesWithSrecCat) {
#ifdef _WIN32
    GTEST_SKIP() << "srec_cat is a program of the host, out of reach of a Windows test";
#endif
    TempDir dir;
    const std::string file = dir.Write("random.bin", testing::RandomBytes(300007, 4));
    // The bytes srec_cat stores at 10000000, as hex, most significant first.
    const auto stored = [&](std::vector<std::string> crop, const std::string& option, std::vector<std::string> extra,
                            int bytes, bool littleEndian) {
        // srec_cat applies its filters from left to right, so the order matters: the crop comes
        // before the CRC option so that the CRC covers just that range, and the extra options
        // follow the CRC option they modify. The last crop drops the data and keeps the stored
        // CRC, whose address lies far above the 300007 bytes of input.
        std::vector<std::string> args = {"srec_cat", file, "-binary"};
        args.insert(args.end(), crop.begin(), crop.end());
        args.insert(args.end(), {option, "0x10000000"});
        args.insert(args.end(), extra.begin(), extra.end());
        // The end of a crop is exclusive, and the byte count is appended as its last digit: 4
        // bytes give 0x10000004. This holds for single-digit counts only.
        args.insert(args.end(), {"-crop", "0x10000000", "0x1000000" + std::to_string(bytes), "-o", "-", "-hex-dump"});
        const Outcome dump = Spawn(dir, {args, {}, {}, "/dev/null"});
        EXPECT_EQ(dump.code, 0) << "srec_cat (Debian package srecord): " << dump.err;
        const std::size_t colon = dump.out.find(':');
        std::vector<std::string> octets;
        std::string octet;
        // Takes the octets between the colon after the address and the '#' before the text column.
        // An octet is stored at the space that follows it, and runs of spaces add nothing. Without
        // a colon the loop does not start and the result is empty, so the comparison fails.
        for (std::size_t i = colon + 1; colon != std::string::npos && i < dump.out.size() && dump.out[i] != '#'; ++i) {
            if (dump.out[i] != ' ')
                octet += dump.out[i];
            else if (!octet.empty())
                octets.push_back(std::exchange(octet, {}));
        }
        // A little-endian CRC has its least significant byte at the lowest address; reversing the
        // octets gives the digit order that ValueLine returns.
        if (littleEndian) std::reverse(octets.begin(), octets.end());
        std::string value;
        for (const std::string& o : octets) value += o;
        return value;
    };
    struct Case {
        const char* algorithm;
        const char* option;
        std::vector<std::string> extra;
        int bytes;
        bool littleEndian;
    };
    const Case cases[] = {
        {"CRC-32/ISO-HDLC", "-crc32-l-e", {}, 4, true},
        {"CRC-16/SPI-FUJITSU", "-crc16-b-e", {}, 2, false},
        {"CRC-16/XMODEM", "-crc16-b-e", {"-xmodem"}, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueLine(RunTool({"--threads", "2", "--algorithm", c.algorithm, file})),
                  stored({}, c.option, c.extra, c.bytes, c.littleEndian))
            << c.algorithm;
        // --to names the last byte and srec_cat's crop the one after it, hence 3FF00 against
        // 0x3FF01. The odd start 101 also keeps the range off any word boundary.
        EXPECT_EQ(ValueLine(RunTool({"--algorithm", c.algorithm, "--start", "101", "--to", "3FF00", file})),
                  stored({"-crop", "0x101", "0x3FF01"}, c.option, c.extra, c.bytes, c.littleEndian))
            << c.algorithm << " over 101-3FF00";
    }
}

TEST(AlgorithmOption, RefusalsNameTheProblem) {
    TempDir dir;
    const std::string check = dir.WriteText("check.txt", "123456789");
    // The messages are compared in full. The one for "crc-32" names CRC-32/ISO-HDLC, so an alias
    // is reported under its catalogue name, and the last case shows that a check value in a model
    // line is recomputed and not just stored.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--algorithm", "CRC-99", check},
         "vellomar-sum: option --algorithm: no algorithm is named \"CRC-99\"; vellomar-sum --list-algorithms lists them\n"},
        {{"--algorithm", "crc-32", "--add", "4", check}, "vellomar-sum: --add does not apply to --algorithm CRC-32/ISO-HDLC\n"},
        {{"--algorithm", "adler-32", "--form", "twos", check}, "vellomar-sum: --form does not apply to --algorithm adler-32\n"},
        {{"--algorithm", "width=16 poly=0x1021 check=0x1234", check},
         "vellomar-sum: option --algorithm: the check value 0x1234 is wrong: the model gives 0x31c3\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunTool(c.args);
        EXPECT_EQ(outcome.code, kExitUsage) << c.args[1];
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.err);
    }
    // Widths 0 and 65 and a missing width are refused as well; only the start of the message is
    // fixed here, as rfind with position 0 matches nothing but a prefix.
    for (const char* model : {"width=0 poly=0x1", "width=65 poly=0x1", "poly=0x1021"}) {
        const Outcome outcome = RunTool({"--algorithm", model, check});
        EXPECT_EQ(outcome.code, kExitUsage) << model;
        EXPECT_EQ(outcome.err.rfind("vellomar-sum: option --algorithm: ", 0), 0u) << outcome.err;
    }
}

TEST(AlgorithmOption, ListingJsonExpectAndChecks) {
    const Outcome listing = RunTool({"--list-algorithms"});
    ASSERT_EQ(listing.code, kExitOk);
    // Counts one newline per entry, so a new algorithm outside CrcCatalogue changes the 5, while a
    // new CRC model does not.
    EXPECT_EQ(static_cast<std::size_t>(std::count(listing.out.begin(), listing.out.end(), '\n')), CrcCatalogue().size() + 5);
    EXPECT_EQ(listing.out.rfind("sum\n", 0), 0u);
    // The listing prints the same text that --algorithm accepts as a model line, so a line of it
    // can be passed back.
    EXPECT_NE(listing.out.find(ModelLine(*FindCrcModel("CRC-32/ISO-HDLC")) + "\n"), std::string::npos);

    TempDir dir;
    const std::string check = dir.WriteText("check.txt", "123456789");
    const auto json = nlohmann::json::parse(RunTool({"--json", "--algorithm", "crc-32", check}).out);
    EXPECT_EQ(json["algorithm"], "CRC-32/ISO-HDLC");
    EXPECT_EQ(json["sum"], "CBF43926");
    EXPECT_EQ(nlohmann::json::parse(RunTool({"--json", check}).out)["algorithm"], "sum");

    // --expect ignores the case of its digits. A value that differs, here in the last digit, ends
    // with the file error code and not the usage one.
    EXPECT_EQ(RunTool({"--algorithm", "crc-32", "--expect", "cbf43926", check}).code, kExitOk);
    EXPECT_EQ(RunTool({"--algorithm", "crc-32", "--expect", "CBF43927", check}).code, kExitFileError);
    // The one-line output is fed back as a check list. Its line holds just the value and the path,
    // so the checking run has to name the algorithm again.
    const Outcome made = RunTool({"--one-line", "--algorithm", "CRC-16/MODBUS", check});
    EXPECT_EQ(made.out, "4B37  " + check + "\n");
    const std::string list = dir.WriteText("sums", made.out);
    EXPECT_EQ(RunTool({"--algorithm", "CRC-16/MODBUS", "-c", list}).out, check + ": OK\n");
}

} // namespace
} // namespace vellomar::cli
