// vellomar-sum over a Cortex-M ELF built at test time, its addresses named
// by linker symbols: --list-symbols against nm and readelf, every address
// option by symbol against the same by number, what --debug says, the
// refusals (exit 2), and --identify over the ELF's memory with a CRC planted
// in its .crc section, gaps read as 00 and as FF.

#include "CliTest.h"
#include "ExitCodes.h"
#include "TestElf.h"

#include "vellomar/FormatHex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace vellomar::cli {
namespace {

using testing::TestElf;

// Runs the tool over one ELF image and checks that addresses given as linker symbols behave like
// the numbers nm reports. The suite builds the image once and the tests share it through dir_ and
// elf_; without the toolchain nothing is built and the tests are skipped. Expected addresses are
// read from nm and readelf at run time, so the tests hold wherever the linker places things. Tests
// that store a checksum write to new files in the shared folder, because later tests need the
// built image unchanged.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream-buffer iterators keep blanks and line ends. A file that cannot be opened gives an
    // empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ElfSymbolOption : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the toolchain dir_ stays null; SetUp then skips the test before its body can
        // dereference it.
        if (!testing::ToolchainMissing(TestElf::ArmCortexM).empty()) return;
        dir_ = new TempDir;
        elf_ = testing::BuildTestElf(*dir_, TestElf::ArmCortexM);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (const std::string missing = testing::ToolchainMissing(TestElf::ArmCortexM); !missing.empty())
            GTEST_SKIP() << missing << " is missing";
    }

    // nm's address of a symbol defined once.
    static std::uint64_t Nm(const std::string& name) {
        // A name that nm does not list makes at() throw and fails the test. For a name with
        // several addresses this would return just the first.
        const auto symbols = testing::NmSymbols(*dir_, TestElf::ArmCortexM, elf_);
        return symbols.at(name).at(0);
    }

    // The list is taken by value, so a shared one such as job can be reused; the file goes last,
    // after the options.
    static std::vector<std::string> With(std::vector<std::string> words, const std::string& file) {
        words.push_back(file);
        return words;
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::string elf_;
};

TEST_F(ElfSymbolOption, ListSymbolsGivesNmsSymbolsAtTheirLoadAddresses) {
    // nm gives run addresses; a symbol in a segment that loads elsewhere
    // (.data) is listed where the flash holds it.
    const auto loads = testing::ReadElfLoads(*dir_, TestElf::ArmCortexM, elf_);
    // With the address first in the pair, sorting orders by address and then by name, as the
    // listing must.
    std::vector<std::pair<std::uint64_t, std::string>> expected;
    for (const auto& [name, values] : testing::NmSymbols(*dir_, TestElf::ArmCortexM, elf_))
        for (std::uint64_t value : values) {
            // Moves a run address to its load address: with a segment run at 20000000 and loaded
            // at 08000400, a symbol at 20000004 becomes 08000404. After the break the new value is
            // not tested against later segments. A symbol in no segment keeps nm's address.
            for (const testing::LoadLine& load : loads)
                if (value >= load.VirtualAddress && value < load.VirtualAddress + load.MemorySize) {
                    value = value - load.VirtualAddress + load.PhysicalAddress;
                    break;
                }
            expected.emplace_back(value, name);
        }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> lines;
    for (const auto& [address, name] : expected) lines.push_back(FormatHex(address, 8) + " " + name);

    const Outcome listed = RunTool({"--list-symbols", elf_});
    EXPECT_EQ(listed.code, kExitOk) << listed.err;
    EXPECT_EQ(Lines(listed.out), lines);
    // The .data symbol moved to flash, the twins both there.
    EXPECT_NE(listed.out.find(FormatHex(Nm("__data_load"), 8) + " counter\n"), std::string::npos) << listed.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);

    const std::string hex = testing::ObjCopy(*dir_, TestElf::ArmCortexM, elf_, "ihex", (dir_->Path() / "a.hex").string());
    // Intel HEX has no symbol table, so listing its symbols is a file error; two files are a
    // mistake in the command line.
    EXPECT_EQ(RunTool({"--list-symbols", hex}).code, kExitFileError);
    EXPECT_EQ(RunTool({"--list-symbols", elf_, elf_}).code, kExitUsage);
}

TEST_F(ElfSymbolOption, EveryAddressOptionBySymbolGivesWhatTheNumberGives) {
    const std::string start = FormatHex(Nm("vectors"), 1), end = FormatHex(Nm("__app_end"), 1),
                      crc = FormatHex(Nm("app_crc"), 1), load = FormatHex(Nm("__data_load"), 1),
                      loadEnd = FormatHex(Nm("__data_load") + 3, 1);
    struct Case {
        std::vector<std::string> Symbolic, Numeric;
    };
    // Offsets after a symbol are hexadecimal: @vectors+10 is 0x10 past vectors. The second case
    // pairs @app_crc-1 with the number of __app_end, so it also relies on that symbol marking the
    // byte just before app_crc. Bit 0 of a Thumb function's address can mark the instruction set
    // rather than a location, so the mask clears it from reset.
    const std::vector<Case> cases = {
        {{"--start", "@vectors", "--to", "@__app_end"}, {"--start", start, "--to", end}},
        {{"--start", "@vectors+10", "--to", "@app_crc-1"}, {"--start", FormatHex(Nm("vectors") + 0x10, 1), "--to", end}},
        // counter lives in .data: its run address is in RAM, its bytes in flash.
        {{"--start", "@counter", "--to", "@counter+3", "--read", "4"}, {"--start", load, "--to", loadEnd, "--read", "4"}},
        {{"--exclude", "@counter+4", "--exclude", "@vectors-@reset"},
         {"--exclude", load + "+4", "--exclude", start + "-" + FormatHex(Nm("reset") & ~std::uint64_t{1}, 1)}},
        {{"--algorithm", "CRC-32/MPEG-2", "--read", "4", "--to", "@app_crc-1", "--fill", "FF"},
         {"--algorithm", "CRC-32/MPEG-2", "--read", "4", "--to", FormatHex(Nm("app_crc") - 1, 1), "--fill", "FF"}},
    };
    for (const std::string input : {"elf", "auto"})
        for (const Case& c : cases) {
            // Both runs get the same input format and file, so the way the addresses are written
            // is their one difference.
            std::vector<std::string> symbolic{"--input", input}, numeric{"--input", input};
            symbolic.insert(symbolic.end(), c.Symbolic.begin(), c.Symbolic.end());
            numeric.insert(numeric.end(), c.Numeric.begin(), c.Numeric.end());
            const Outcome bySymbol = RunTool(With(symbolic, elf_)), byNumber = RunTool(With(numeric, elf_));
            EXPECT_EQ(bySymbol.code, kExitOk) << c.Symbolic[1] << ": " << bySymbol.err;
            EXPECT_EQ(bySymbol.out, byNumber.out) << c.Symbolic[1];
        }

    // A store by symbol is the store by number, byte for byte, and its
    // --verify by symbol passes.
    const std::vector<std::string> job{"--input", "elf", "--algorithm", "CRC-32", "--start", "@vectors",
                                       "--to", "@__app_end"};
    const std::string a = (dir_->Path() / "a.elf").string(), b = (dir_->Path() / "b.elf").string();
    std::vector<std::string> bySymbol = job, byNumber = job;
    bySymbol.insert(bySymbol.end(), {"--store", "@app_crc", "-o", a});
    byNumber.insert(byNumber.end(), {"--store", crc, "-o", b});
    // Asserted, because two files that were not written would both read as empty and compare equal
    // below.
    ASSERT_EQ(RunTool(With(bySymbol, elf_)).code, kExitOk);
    ASSERT_EQ(RunTool(With(byNumber, elf_)).code, kExitOk);
    EXPECT_EQ(Slurp(a), Slurp(b));
    // Without this, two stores that changed nothing would pass the comparison above.
    EXPECT_NE(Slurp(a), Slurp(elf_));
    std::vector<std::string> verify = job;
    verify.insert(verify.end(), {"--verify", "@app_crc"});
    EXPECT_EQ(RunTool(With(verify, a)), (Outcome{kExitOk, a + ": OK\n", ""}));

    // A list's header keeps the symbols, and --check resolves them again.
    const Outcome list = RunTool({"--list-header", "--input", "elf", "--start", "@vectors", "--to", "@__app_end", elf_});
    // The header has its own order, with --input last though the command gave it first.
    EXPECT_EQ(Lines(list.out).at(0), "# vellomar-sum --start @vectors --to @__app_end --input elf");
    const std::string listed = dir_->WriteText("sums.txt", list.out);
    // No range or input format is passed here, so the check has to take them from the header.
    EXPECT_EQ(RunTool({"--check", listed}), (Outcome{kExitOk, elf_ + ": OK\n", ""}));
}

TEST_F(ElfSymbolOption, DebugSaysWhatEachSymbolResolvedTo) {
    // counter is expected at __data_load, its place in flash, not at its run address in RAM.
    const Outcome debug = RunTool({"--debug", "--input", "elf", "--start", "@counter", "--to", "@__app_end", elf_});
    EXPECT_EQ(debug.code, kExitOk);
    EXPECT_NE(debug.err.find(elf_ + ": --start @counter: counter is at " + FormatHex(Nm("__data_load"), 8) + "\n"),
              std::string::npos)
        << debug.err;
    EXPECT_NE(debug.err.find("--to @__app_end: __app_end is at " + FormatHex(Nm("__app_end"), 8) + "\n"),
              std::string::npos)
        << debug.err;
    // With an offset the line gives both addresses: for app_crc at 08000200 it would end in
    // "app_crc is at 08000200, so 080001FF".
    const Outcome offset = RunTool({"--debug", "--input", "elf", "--to", "@app_crc-1", elf_});
    EXPECT_NE(offset.err.find("--to @app_crc-1: app_crc is at " + FormatHex(Nm("app_crc"), 8) + ", so " +
                              FormatHex(Nm("app_crc") - 1, 8) + "\n"),
              std::string::npos)
        << offset.err;
}

TEST_F(ElfSymbolOption, UnusableSymbolsAreRefusedNamingThem) {
    const std::string hex = testing::ObjCopy(*dir_, TestElf::ArmCortexM, elf_, "ihex", (dir_->Path() / "r.hex").string());
    const std::string out = (dir_->Path() / "refused.elf").string();
    struct Case {
        std::vector<std::string> Words;
        std::string Named;
    };
    // The cases fail at different points: a name that is unknown or has several addresses, an
    // input format without symbols, a range that ends before it starts, a count of 9 where 8 is
    // the most, an offset sign without digits, and a symbol given to --length, which takes a size.
    const std::vector<Case> cases = {
        {With({"--input", "elf", "--start", "@no_such_symbol"}, elf_), "\"no_such_symbol\""},
        {With({"--input", "elf", "--to", "@twin"}, elf_), "\"twin\" has more than one address"},
        {With({"--start", "@vectors"}, elf_), "read as binary"},
        {With({"--input", "auto", "--store", "@app_crc", "-o", out}, hex), "--store @app_crc names a linker symbol"},
        {With({"--input", "elf", "--verify", "@nope"}, elf_), "\"nope\""},
        {With({"--input", "elf", "--start", "@__app_end", "--to", "@vectors"}, elf_), "--start @__app_end"},
        {With({"--input", "elf", "--identify", "@app_crc+9"}, elf_), "1 to 8 bytes, not 9"},
        {With({"--input", "elf", "--store", "@vectors+", "-o", out}, elf_), "@vectors+"},
        {With({"--input", "elf", "--length", "@app_crc"}, elf_), "--length"},
    };
    for (const Case& c : cases) {
        const Outcome refused = RunTool(c.Words);
        EXPECT_EQ(refused.code, kExitUsage) << c.Words[2] << " " << c.Words[3];
        EXPECT_NE(refused.err.find(c.Named), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
    }
    // Two of the cases pass -o with this path; a refused run must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
    // JSON names the kind.
    const Outcome json = RunTool({"--json", "--input", "elf", "--start", "@no_such_symbol", elf_});
    EXPECT_EQ(json.code, kExitUsage);
    EXPECT_NE(json.out.find("\"unknown-symbol\""), std::string::npos) << json.out;
}

TEST_F(ElfSymbolOption, IdentifyFindsACrcPlantedInTheCrcSection) {
    // The CRC an STM32's unit computes over the application, stored in its
    // .crc section; the gap between .data's load image and .crc reads as
    // the fill byte, 00 or FF.
    for (const std::string fill : {"00", "FF"}) {
        const std::string planted = (dir_->Path() / ("planted-" + fill + ".elf")).string();
        // The range stops one byte before app_crc. If it covered that place, storing the CRC would
        // change the data it was computed from.
        const Outcome stored = RunTool({"--input", "elf", "--fill", fill, "--algorithm", "CRC-32/MPEG-2", "--read", "4",
                                        "--to", "@app_crc-1", "--store", "@app_crc", "-o", planted, elf_});
        ASSERT_EQ(stored.code, kExitOk) << stored.err;
        for (const std::string input : {"elf", "auto"}) {
            // Here +4 is a length: the value to identify is the four bytes at app_crc.
            const Outcome found = RunTool({"--input", input, "--identify", "@app_crc+4", planted});
            ASSERT_EQ(found.code, kExitOk) << found.err;
            bool named = false;
            for (const std::string& line : Lines(found.out)) {
                // Each command names the ELF as read and gives the value stored.
                EXPECT_NE(line.find("vellomar-sum --input " + input + " "), std::string::npos) << line;
                // The command ends where two blanks and a # begin a remark; without one, find
                // gives npos and substr keeps the whole line. Splitting at blanks relies on a path
                // that holds none.
                std::istringstream words(line.substr(0, line.find("  #")));
                std::vector<std::string> argv{std::istream_iterator<std::string>(words), {}};
                argv.erase(argv.begin());
                ASSERT_EQ(argv.back(), planted);
                // The option goes in before the file, which the assertion above has shown to be
                // last. Each command found is run, so a match with settings other than the planted
                // ones must verify too.
                argv.insert(argv.end() - 1, {"--verify", "@app_crc"});
                EXPECT_EQ(RunTool(argv), (Outcome{kExitOk, planted + ": OK\n", ""})) << line;
                // One line with the planted settings is enough. Comparing the two booleans asks
                // for --fill FF when the fill was FF and for its absence when it was 00: for FF
                // with the option present, both sides are false and the line counts.
                named = named || (line.find("--algorithm CRC-32/MPEG-2 --read 4") != std::string::npos &&
                                  (fill == "00") == (line.find("--fill FF") == std::string::npos));
            }
            EXPECT_TRUE(named) << found.out;
        }
    }
}

} // namespace
} // namespace vellomar::cli
