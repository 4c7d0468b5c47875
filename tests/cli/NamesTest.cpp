// The names people type: every model and alias of the catalogue, the
// nearest names for one that is not known and hints for the names of
// hardware units, choices and input kinds in any case and by their aliases,
// an option followed by another option rather than its value, and the
// check list's JSON.

#include "CliTest.h"

#include "vellomar/Algorithm.h"
#include "vellomar/CrcModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vellomar::cli {
namespace {

TEST(Names, TheCatalogueHoldsEveryModelAndAlias) {
    // Both counts are exact, so adding or removing a model or an alias in the catalogue means
    // changing these numbers as well.
    EXPECT_EQ(CrcCatalogue().size(), 111u);
    EXPECT_EQ(CrcAliases().size(), 73u);
    // Each pair is a name as typed and the model name that AlgorithmName must give back. Several
    // aliases may lead to one model, as X-25 and CRC-B do, and the last two pairs map a model's
    // own name to itself.
    const std::pair<const char*, const char*> names[] = {
        {"PKZIP", "CRC-32/ISO-HDLC"},    {"cksum", "CRC-32/CKSUM"},          {"MODBUS", "CRC-16/MODBUS"},
        {"XMODEM", "CRC-16/XMODEM"},     {"ZMODEM", "CRC-16/XMODEM"},        {"KERMIT", "CRC-16/KERMIT"},
        {"X-25", "CRC-16/IBM-SDLC"},     {"CRC-B", "CRC-16/IBM-SDLC"},       {"CRC-CCITT", "CRC-16/KERMIT"},
        {"CRC-16/AUG-CCITT", "CRC-16/SPI-FUJITSU"}, {"CRC-64", "CRC-64/ECMA-182"}, {"CRC-32/XZ", "CRC-32/ISO-HDLC"},
        {"CRC-16/M17", "CRC-16/M17"},    {"CRC-64/REDIS", "CRC-64/REDIS"},
    };
    for (const auto& [name, model] : names) {
        const std::optional<Algorithm> found = FindAlgorithm(name);
        // ASSERT rather than EXPECT, because the next line dereferences the optional; the first
        // unknown name therefore ends the whole test.
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(AlgorithmName(*found), model) << name;
    }
    TempDir dir;
    // These nine digits are the customary check input for CRCs, so the sums expected below are the
    // models' published check values. A line feed at the end of the text would change them.
    const std::string check = dir.WriteText("check.txt", "123456789");
    EXPECT_EQ(RunTool({"--one-line", "--algorithm", "CRC-16/M17", check}).out, "772B  " + check + "\n");
    EXPECT_EQ(RunTool({"--one-line", "--algorithm", "CRC-64/REDIS", check}).out, "E9C6D914C4B8D9CA  " + check + "\n");
}

// Each model's line after its other names; a line pasted whole is that model.
TEST(Names, TheListingShowsEachModelsAliases) {
    const Outcome listing = RunTool({"--list-algorithms"});
    ASSERT_EQ(listing.code, kExitOk);
    const std::string hdlc = ModelLine(*FindCrcModel("CRC-32/ISO-HDLC"));
    // The row is compared as text, so the order of the aliases and the comma and space between
    // them matter too.
    const std::string line = "[CRC-32, CRC-32/ADCCP, CRC-32/V-42, CRC-32/XZ, PKZIP] " + hdlc + "\n";
    // The line feed in front ties the match to the start of a row. For CRC-3/GSM below, that also
    // shows that a model without aliases gets no brackets at all.
    EXPECT_NE(listing.out.find("\n" + line), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("\n" + ModelLine(*FindCrcModel("CRC-3/GSM")) + "\n"), std::string::npos);
    EXPECT_NE(listing.out.find("\n[rfc1071] internet-16\n"), std::string::npos);
    std::size_t aliases = 0;
    std::istringstream lines(listing.out);
    // A row with n aliases has n - 1 commas inside its brackets, hence the + 1: the
    // CRC-32/ISO-HDLC row has four commas and counts as five. Counting stops at the first closing
    // bracket, so commas further along the row don't matter.
    for (std::string row; std::getline(lines, row);)
        if (row.starts_with('[')) aliases += static_cast<std::size_t>(std::count(row.begin(), row.begin() + row.find(']'), ',')) + 1;
    EXPECT_EQ(aliases, CrcAliases().size() + 1); // and internet-16's

    TempDir dir;
    const std::string check = dir.WriteText("check.txt", "123456789");
    // The argument is the whole row, brackets and aliases included, less its final line feed.
    const Outcome pasted = RunTool({"--one-line", "--algorithm", line.substr(0, line.size() - 1), check});
    EXPECT_EQ(pasted.out, "CBF43926  " + check + "\n") << pasted.err;
}

TEST(Names, AnUnknownNameGetsTheNearestNamesAndHardwareAHint) {
    TempDir dir;
    const std::string check = dir.WriteText("check.txt", "123456789");
    // The leading space lets the same tail follow either a suggestion's question mark or, when
    // there is no suggestion, the semicolon after the quoted name.
    const std::string tail = " vellomar-sum --list-algorithms lists them\n";
    const struct {
        const char* Name;
        std::string Err;
    } cases[] = {
        {"CRC32", "did you mean CRC-32?"},
        {"crc-32/mpeg2", "did you mean CRC-32/MPEG-2?"},
        {"fletcher16", "did you mean fletcher-16?"},
        {"adler32", "did you mean adler-32?"},
        {"CRC_16 MODBUS", "did you mean CRC-16/MODBUS?"},
        {"CRC-32/MPGE-2", "did you mean CRC-32/MPEG-2?"},   // two letters swapped
        {"CRC-16/XMODEN", "did you mean CRC-16/XMODEM?"},   // one letter off
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunTool({"--algorithm", c.Name, check});
        EXPECT_EQ(outcome.code, kExitUsage) << c.Name;
        EXPECT_EQ(outcome.err, std::string("vellomar-sum: option --algorithm: no algorithm is named \"") + c.Name +
                                   "\"; " + c.Err + tail)
            << c.Name;
    }
    // Far from every name: no guess.
    EXPECT_EQ(RunTool({"--algorithm", "md5", check}).err,
              "vellomar-sum: option --algorithm: no algorithm is named \"md5\";" + tail);
    // A hardware unit's name: the command that computes what it does.
    for (const char* unit : {"STM32", "stm32f4", "STM32-CRC"}) {
        // The hint is searched for inside the message, so the wording around it may change, but it
        // has to stand on a line of its own, indented by two spaces.
        const Outcome outcome = RunTool({"--algorithm", unit, check});
        EXPECT_EQ(outcome.code, kExitUsage);
        EXPECT_NE(outcome.err.find("\n  for the CRC unit of an STM32 (32-bit words, reset value FFFFFFFF): "
                                   "--algorithm CRC-32/MPEG-2 --read 4\n"),
                  std::string::npos)
            << outcome.err;
    }
    // One digit separates this from fletcher-32 and two from fletcher-16, and only the nearer name
    // may come back.
    EXPECT_EQ(ClosestAlgorithmNames("fletcher-33"), (std::vector<std::string>{"fletcher-32"}));
    EXPECT_TRUE(ClosestAlgorithmNames("").empty());
}

TEST(Names, ChoicesInAnyCaseAndInputAliases) {
    TempDir dir;
    const std::string data = dir.WriteText("data.bin", "123456789abc");
    // Each pair holds the options as typed and in lower case. Only equal outcomes are asked for
    // (exit code, output and errors), so the --verify pair doesn't depend on whether the
    // verification succeeds.
    for (const auto& [typed, written] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{"--endian", "BIG", "--read", "2"}, {"--endian", "big", "--read", "2"}},
             {{"--form", "TWOS"}, {"--form", "twos"}},
             {{"--store-endian", "Big", "--verify", "0"}, {"--store-endian", "big", "--verify", "0"}},
         }) {
        std::vector<std::string> a = typed, b = written;
        a.push_back(data);
        b.push_back(data);
        EXPECT_EQ(RunTool(a), RunTool(b)) << typed[1];
    }
    // The data record's count 06 covers two address bytes, three data bytes and the checksum.
    // 06+00+00+01+02+03 is 0C, whose complement is F3, so editing the data means working out the
    // count and checksum again.
    const std::string srec = dir.WriteText("fw.txt", "S1060000010203F3\nS9030000FC\n");
    const Outcome asSrec = RunTool({"--input", "srec", srec});
    ASSERT_EQ(asSrec.code, kExitOk) << asSrec.err;
    for (const char* alias : {"s19", "S28", "s37", "MOT", "SREC", "Auto"}) EXPECT_EQ(RunTool({"--input", alias, srec}), asSrec) << alias;
    // The JSON gives the input kind's own name, not the alias that was typed.
    const nlohmann::json json = nlohmann::json::parse(RunTool({"--input", "S19", "--json", srec}).out);
    EXPECT_EQ(json["input"], "srec");
}

// --check LIST after other options, or --check as a switch before them and
// the list as the operand, as the coreutils write it; a word that starts
// with "--" is never an option's value but can be given as --opt=VALUE.
TEST(Names, CheckTakesItsListAfterOtherOptions) {
    TempDir dir;
    const std::string good = dir.WriteText("good.bin", "abc");
    const std::string bad = dir.WriteText("bad.bin", "abd");
    const std::string list = dir.WriteText("sums", RunTool({"--one-line", good, bad}).out);
    // This must come after the list is made: the listed sum belongs to "abd", and the new text
    // moves the default one-byte sum from 27 to 28.
    dir.WriteText("bad.bin", "abe");
    const Outcome expected = RunTool({"--quiet", "--check", list});
    EXPECT_EQ(expected.code, kExitFileError);
    EXPECT_EQ(expected.out, bad + ": FAILED\n");
    EXPECT_EQ(RunTool({"--check", "--quiet", list}), expected);
    EXPECT_EQ(RunTool({"-c", "--quiet", list}), expected);
    EXPECT_EQ(RunTool({"--check", "--status", list}).out, "");
    // The joined form hands "--1" to --fill as its value, so the error is about that value. rfind
    // with position 0 matches only at the start of the message.
    EXPECT_EQ(RunTool({"--fill=--1", good}).err.rfind("vellomar-sum: Input error! (--fill \"--1\")", 0), 0u);
}

TEST(Names, CheckJsonGivesAnObjectPerListedFile) {
    TempDir dir;
    const std::string good = dir.WriteText("good.bin", "123456789");
    const std::string bad = dir.WriteText("bad.bin", "12345678");
    const std::string gone = dir.WriteText("gone.bin", "1");
    // The header stores the algorithm in the list, which is why the --check run below can leave
    // out --algorithm.
    const std::string list = dir.WriteText(
        "sums", RunTool({"--algorithm", "crc-32", "--list-header", good, bad, gone}).out);
    // The length stays the same and only the last digit changes, so it is the sum that fails. Both
    // this and the removal below have to follow the making of the list.
    dir.WriteText("bad.bin", "12345670");
    std::remove(gone.c_str());
    const Outcome outcome = RunTool({"--check", list, "--json"});
    EXPECT_EQ(outcome.code, kExitFileError);
    std::istringstream lines(outcome.out);
    std::vector<nlohmann::json> objects;
    // parse throws on text that isn't JSON, so a stray plain line in the output fails the test.
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u) << outcome.out;
    const nlohmann::json plain = nlohmann::json::parse(RunTool({"--json", "--algorithm", "crc-32", good}).out);
    // Without its two check-only fields, a checked file's object must equal the one a plain --json
    // run prints for the same file and algorithm.
    nlohmann::json first = objects[0];
    EXPECT_EQ(first["expected"], "CBF43926");
    EXPECT_EQ(first["ok"], true);
    first.erase("expected");
    first.erase("ok");
    EXPECT_EQ(first, plain);
    EXPECT_EQ(objects[1]["file"], bad);
    EXPECT_EQ(objects[1]["ok"], false);
    EXPECT_NE(objects[1]["sum"], objects[1]["expected"]);
    EXPECT_EQ(objects[2]["file"], gone);
    EXPECT_EQ(objects[2]["ok"], false);
    EXPECT_TRUE(objects[2].contains("error"));
    // The removed file isn't counted as a mismatch, so the warning says 1, not 2, and it goes to
    // the error stream, away from the JSON.
    EXPECT_NE(outcome.err.find("1 computed checksum did NOT match"), std::string::npos) << outcome.err;
}

// A CRC has no add width and no form: JSON leaves them out; the sum keeps them.
TEST(Names, JsonNamesOnlyTheSettingsThatApply) {
    TempDir dir;
    const std::string data = dir.WriteText("data.bin", "123456789");
    const nlohmann::json crc = nlohmann::json::parse(RunTool({"--json", "--algorithm", "crc-32", data}).out);
    EXPECT_FALSE(crc.contains("add"));
    EXPECT_FALSE(crc.contains("form"));
    // The read width applies to a CRC too, so it is reported even at its default.
    EXPECT_EQ(crc["read"], 1);
    const nlohmann::json sum = nlohmann::json::parse(RunTool({"--json", "--form", "twos", data}).out);
    // --add wasn't given: the default width is still written out for a sum.
    EXPECT_EQ(sum["add"], 1);
    EXPECT_EQ(sum["form"], "twos");
}

} // namespace
} // namespace vellomar::cli
