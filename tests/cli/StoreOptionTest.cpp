// vellomar-sum --store: the value written into a patched copy in the input's
// format, changing only the lines that must change, and never a damaged or
// half-written file.

#include "CliTest.h"
#include "ImageWriter.h"
#include "RandomBytes.h"

#include "vellomar/ImageSource.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <vector>

namespace vellomar::cli {
namespace {

namespace fs = std::filesystem;
using testing::ImageRecordData;
using testing::Slurp;

std::string Hex8(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
    return text;
}

// The second line of the command's output.
std::string ValueLine(const Outcome& outcome) {
    const std::size_t first = outcome.out.find('\n');
    return outcome.out.substr(first + 1, outcome.out.size() - first - 2);
}

// The bytes at [address, address + size) of an image file or a binary, as
// upper-case hex, read with the engine's own reader.
std::string BytesAt(const std::string& path, std::optional<ImageFormat> format, std::uint64_t address,
                    std::size_t size) {
    std::unique_ptr<SourceFile> source =
        format ? std::unique_ptr<SourceFile>(OpenImageSource(path, *format)) : OpenSourceFile(path);
    std::vector<std::byte> bytes(size);
    source->SetPosition(address);
    bytes.resize(source->Read(bytes));
    std::string hex;
    for (const std::byte b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(b));
        hex += pair;
    }
    return hex;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

// Lines of `before` missing from `after` and lines of `after` not in
// `before`, beside the longest run of lines both hold in the same order.
struct LineChanges {
    std::size_t Gone = 0;
    std::size_t Added = 0;
};

LineChanges Compare(const std::string& before, const std::string& after) {
    const std::vector<std::string> a = Lines(before), b = Lines(after);
    std::vector<std::vector<std::size_t>> common(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    return {a.size() - common[0][0], b.size() - common[0][0]};
}

// A layout: the records, how they are written, and the addresses of note.
struct Layout {
    const char* Name;
    std::optional<ImageFormat> Format; // none: a binary of the records' bytes from address 0
    std::string (*Write)(const std::vector<ImageRecordData>&);
    std::uint32_t Base;
};

// Two blocks of 16-byte records with a gap between them: [Base, Base + 2000)
// and [Base + 2100, Base + 3000), and, for the wide layouts, a block across
// the next 64 KiB boundary.
std::vector<ImageRecordData> Records(std::uint32_t base, bool acrossPage) {
    std::vector<ImageRecordData> records;
    const auto block = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t at = from; at < to; at += 16) {
            ImageRecordData record{at, std::vector<std::uint8_t>(std::min<std::uint32_t>(16, to - at))};
            for (std::size_t i = 0; i < record.Bytes.size(); ++i)
                record.Bytes[i] = static_cast<std::uint8_t>(((at + i) ^ (at + i) >> 7) * 0x9E3779B1u >> 24);
            records.push_back(std::move(record));
        }
    };
    block(base, base + 0x2000);
    block(base + 0x2100, base + 0x3000);
    if (acrossPage) block((base | 0xFFFF) + 1 - 0x100, (base | 0xFFFF) + 1 + 0x100);
    return records;
}

std::string IntelHex16(const std::vector<ImageRecordData>& records) {
    // 16-bit addressing: no extended-address record at all.
    std::string text = testing::WriteIntelHex(records);
    return text.substr(text.find('\n') + 1);
}
std::string IntelHex32(const std::vector<ImageRecordData>& records) { return testing::WriteIntelHex(records, "\r\n"); }
std::string SRecords(const std::vector<ImageRecordData>& records) { return testing::WriteSRecords(records); }

const Layout kLayouts[] = {
    {"Intel HEX, 16-bit addresses", *FindImageFormat("ihex"), IntelHex16, 0x1000},
    {"Intel HEX, 32-bit addresses, CRLF", *FindImageFormat("ihex"), IntelHex32, 0x08000000},
    {"S19", *FindImageFormat("srec"), SRecords, 0x1000},
    {"S28", *FindImageFormat("srec"), SRecords, 0x120000},
    {"S37", *FindImageFormat("srec"), SRecords, 0x08000000},
};

// Round trips over every layout and every place the field can take: the
// copy holds the value where asked, reads as the input everywhere else, and
// differs from the input only in the lines that hold the field and the
// records added for it.
TEST(StoreOption, RoundTripsOverImageLayouts) {
    struct Place {
        const char* Name;
        std::uint32_t Offset; // from the layout's base
        std::size_t Holders;  // records that hold a byte of the field
        bool Missing;         // whether some byte of the field is in no record
        bool Aligned = false; // whole 32-bit units of the range
    };
    const Place places[] = {
        {"the range's last bytes", 0x2000 - 4, 1, false, true},
        {"straddling two records", 0x100 - 2, 2, false},
        {"in the gap", 0x2010, 0, true},
        {"half in the gap", 0x2100 - 2, 1, true},
        {"after the second block", 0x3040, 0, true},
    };
    for (const Layout& layout : kLayouts) {
        const bool wide = layout.Base >= 0x1000000;
        const std::vector<ImageRecordData> records = Records(layout.Base, wide);
        std::vector<Place> all(std::begin(places), std::end(places));
        if (wide) {
            const std::uint32_t page = (layout.Base | 0xFFFF) + 1 - layout.Base;
            all.push_back({"straddling a 64 KiB boundary", page - 2, 2, false});
            all.push_back({"past the end, across a 64 KiB boundary", page + 0x10000 - 2, 0, true});
        }
        TempDir dir;
        const std::string input = dir.WriteText("in.img", layout.Write(records));
        for (const Place& place : all) {
            SCOPED_TRACE(std::string(layout.Name) + ", field " + place.Name);
            const std::uint64_t address = layout.Base + place.Offset;
            const std::string output = (dir.Path() / "out.img").string();
            const std::string range_start = Hex8(layout.Base), range_end = Hex8(layout.Base + 0x1FFF);
            const Outcome stored =
                RunTool({"--input", "auto", "--read", "4", "--add", "4", "--form", "twos", "--start", range_start,
                         "--to", range_end, "--store", Hex8(address), "-o", output, input});
            ASSERT_EQ(stored.code, 0) << stored;
            // The value shown is the one computed with the field as fill.
            const Outcome computed =
                RunTool({"--input", "auto", "--read", "4", "--add", "4", "--form", "twos", "--start", range_start,
                         "--to", range_end, "--exclude", Hex8(address) + "+4", input});
            EXPECT_EQ(stored.out, computed.out);
            const std::string value = ValueLine(computed);
            const std::string littleEndian =
                value.substr(6, 2) + value.substr(4, 2) + value.substr(2, 2) + value.substr(0, 2);
            EXPECT_EQ(BytesAt(output, layout.Format, address, 4), littleEndian);

            const LineChanges changes = Compare(Slurp(input), Slurp(output));
            // S-records added before the count record raise its count.
            const bool counted = layout.Format == *FindImageFormat("srec") && place.Missing;
            EXPECT_EQ(changes.Gone, place.Holders + (counted ? 1 : 0)) << "lines rewritten";
            EXPECT_LE(changes.Added, changes.Gone + 6);
            // A run over the copy, field included, sums to zero where the
            // field is a unit of the range.
            if (place.Aligned) {
                EXPECT_EQ(ValueLine(RunTool({"--input", "auto", "--read", "4", "--add", "4", "--start", range_start,
                                             "--to", range_end, output})),
                          "00000000");
            }
            fs::remove(output);
        }
    }
}

// A binary: the bytes replaced in place, or past the end with the fill
// byte up to the field; a second run gives the same value.
TEST(StoreOption, BinaryCopies) {
    TempDir dir;
    const std::vector<std::byte> bytes = testing::RandomBytes(5000, 9);
    const std::string input = dir.Write("in.bin", bytes);
    const std::string output = (dir.Path() / "out.bin").string();

    Outcome outcome = RunTool(
        {"--read", "2", "--add", "2", "--form", "ones", "--endian", "big", "--store", "1386", "-o", output, input});
    ASSERT_EQ(outcome.code, 0) << outcome;
    std::vector<std::byte> expected = bytes;
    const std::string value = ValueLine(outcome);
    expected[0x1386] = static_cast<std::byte>(std::stoul(value.substr(0, 2), nullptr, 16));
    expected[0x1387] = static_cast<std::byte>(std::stoul(value.substr(2, 2), nullptr, 16));
    EXPECT_EQ(Slurp(output), std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
    EXPECT_EQ(
        RunTool({"--read", "2", "--add", "2", "--form", "ones", "--endian", "big", "--exclude", "1386+2", output}).out,
        outcome.out);
    EXPECT_EQ(ValueLine(RunTool({"--read", "2", "--endian", "big", "--add", "2", output})), "FFFF");

    // Past the end: the gap reads as the fill byte. The range ends at the
    // data, so that over the copy it reads the same bytes.
    outcome = RunTool({"--algorithm", "CRC-32/MPEG-2", "--read", "4", "--fill", "AA", "--length", "1388", "--store",
                       "1390", "-o", output, input});
    ASSERT_EQ(outcome.code, 0) << outcome;
    const std::string copy = Slurp(output);
    ASSERT_EQ(copy.size(), 0x1394u);
    EXPECT_EQ(copy.substr(0, bytes.size()), std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(copy.substr(bytes.size(), 0x1390 - bytes.size()), std::string(0x1390 - bytes.size(), '\xAA'));
    EXPECT_EQ(BytesAt(output, std::nullopt, 0x1390, 4), [&] {
        const std::string v = ValueLine(outcome);
        return v.substr(6, 2) + v.substr(4, 2) + v.substr(2, 2) + v.substr(0, 2);
    }());

    // JSON says where the value went, its bytes in file order.
    const auto json = nlohmann::json::parse(
        RunTool({"--json", "--algorithm", "crc-16/xmodem", "--endian", "big", "--store", "10", "-o", output, input})
            .out);
    EXPECT_EQ(json["stored"]["address"], "00000010");
    EXPECT_EQ(json["stored"]["bytes"], std::string(json["sum"]));
}

#ifndef _WIN32 // POSIX modes and symbolic links; the Windows store cases are in tests/windows
// --in-place replaces the input (through a symbolic link, the file it
// names), keeping its mode.
TEST(StoreOption, InPlaceKeepsTheModeAndFollowsLinks) {
    TempDir dir;
    const std::string input = dir.Write("fw.bin", testing::RandomBytes(1000, 3));
    ASSERT_EQ(::chmod(input.c_str(), 0640), 0);
    const std::string link = (dir.Path() / "link.bin").string();
    fs::create_symlink(input, link);
    const Outcome outcome = RunTool({"--form", "twos", "--store", "3E7", "--in-place", link});
    ASSERT_EQ(outcome.code, 0) << outcome;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ValueLine(RunTool({input})), "00");
    struct stat st {};
    ASSERT_EQ(::stat(input.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2);
}
#endif

// srec_cat (Debian's srecord) as oracle: for a sum and for CRC-32 and CRC-16
// it writes the same bytes at the same address.
TEST(StoreOption, WritesWhatSrecCatWrites) {
#ifdef _WIN32
    GTEST_SKIP() << "srec_cat is a program of the host, out of reach of a Windows test";
#endif
    TempDir dir;
    const std::string binary = dir.Write("data.bin", testing::RandomBytes(0x3000, 12));
    const std::string input = (dir.Path() / "in.hex").string();
    ASSERT_EQ(Spawn(dir, {{"srec_cat", binary, "-binary", "-offset", "0x08000000", "-o", input, "-intel"}}).code, 0)
        << "srec_cat (Debian package srecord) is needed";
    struct Case {
        std::vector<std::string> Ours;
        std::vector<std::string> Theirs;
    };
    const Case cases[] = {
        {{"--add", "4", "--form", "twos"}, {"-checksum-negative-little-endian", "0x08003000", "4", "1"}},
        {{"--algorithm", "CRC-32"}, {"-crc32-l-e", "0x08003000"}},
        {{"--algorithm", "CRC-16/SPI-FUJITSU", "--endian", "big"}, {"-crc16-b-e", "0x08003000"}},
    };
    const auto dump = [&](const std::string& file) {
        return Spawn(dir, {{"srec_cat", file, "-intel", "-o", "-", "-hex-dump"}}).out;
    };
    for (const Case& c : cases) {
        std::vector<std::string> ours = c.Ours;
        const std::string ourFile = (dir.Path() / "ours.hex").string(),
                          theirFile = (dir.Path() / "theirs.hex").string();
        // The range ends at the data, as srec_cat's does: the field past it
        // then stays out of the range over the copy too.
        ours.insert(ours.end(), {"--input", "ihex", "--to", "08002FFF", "--store", "08003000", "-o", ourFile, input});
        ASSERT_EQ(RunTool(ours).code, 0) << c.Ours[1];
        std::vector<std::string> theirs = {"srec_cat", input, "-intel"};
        theirs.insert(theirs.end(), c.Theirs.begin(), c.Theirs.end());
        theirs.insert(theirs.end(), {"-o", theirFile, "-intel"});
        ASSERT_EQ(Spawn(dir, {theirs}).code, 0);
        EXPECT_EQ(dump(ourFile), dump(theirFile)) << c.Ours[1];
        EXPECT_FALSE(dump(ourFile).empty());
    }
}

// Failures leave no destination (or leave it as it was), no temporary file,
// and the input unchanged.
TEST(StoreOption, FailuresLeaveNoFileBehind) {
    TempDir dir;
    const std::string input = dir.Write("in.bin", testing::RandomBytes(300000, 5));
    const std::string hex = dir.WriteText("in.hex", testing::WriteIntelHex(Records(0xFFFF0000, false)));
    const std::string before = Slurp(input), hexBefore = Slurp(hex);
    const std::string hardLink = (dir.Path() / "hard.bin").string(), softLink = (dir.Path() / "soft.bin").string();
    fs::create_hard_link(input, hardLink);
#ifndef _WIN32 // symbolic links need a privilege on Windows
    fs::create_symlink(input, softLink);
#endif
    const std::string existing = dir.WriteText("existing.bin", "old contents");
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
        names.erase("stdout");
        names.erase("stderr");
        return names;
    };
    const std::set<std::string> files = listing();
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
    };
    const Case cases[] = {
        // Refused as no place for a file, before any work, as every such destination is.
        {"a folder that does not exist", {"--store", "10", "-o", (dir.Path() / "no/such/out.bin").string(), input}, 2},
        {"the input as its own output", {"--store", "10", "-o", input, input}, 2},
        {"a hard link to the input", {"--store", "10", "-o", hardLink, input}, 2},
#ifndef _WIN32
        {"a symbolic link to the input", {"--store", "10", "-o", softLink, input}, 2},
#endif
        {"a field past FFFFFFFF in an image",
         {"--input", "ihex", "--add", "4", "--store", "FFFFFFFE", "-o", existing, hex},
         1},
        {"a field whose end wraps past 64 bits in an image",
         {"--input", "ihex", "--add", "4", "--store", "0xFFFFFFFFFFFFFFFE", "-o", existing, hex},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome outcome = RunTool(c.Args);
        EXPECT_EQ(outcome.code, c.Code) << outcome;
        EXPECT_FALSE(outcome.err.empty());
        EXPECT_EQ(listing(), files);
        EXPECT_EQ(Slurp(input), before);
        EXPECT_EQ(Slurp(hex), hexBefore);
        EXPECT_EQ(Slurp(existing), "old contents");
    }
    // Refused for what it is, not by the check of a copy gone wrong (the
    // last case; Windows has one case fewer).
    EXPECT_NE(RunTool(std::end(cases)[-1].Args).err.find("FFFFFFFFFFFFFFFE+4 runs past FFFFFFFF"), std::string::npos);
#ifndef _WIN32 // prlimit
    // A write that fails part-way, in the real program: past the file-size
    // limit the system refuses the write (EFBIG, root included).
    const Outcome limited =
        Spawn(dir, {{"prlimit", "--fsize=100000", VELLOMAR_SUM_PATH, "--store", "10", "-o", existing, input}});
    EXPECT_EQ(limited.code, 1) << limited;
    EXPECT_NE(limited.err.find("existing.bin: cannot write the patched copy"), std::string::npos) << limited.err;
    EXPECT_EQ(listing(), files);
    EXPECT_EQ(Slurp(existing), "old contents");
#endif
}

// The store jobs of docs/command-line.md, as written there.
TEST(StoreOption, TheReadmeJobs) {
    TempDir dir;
    const std::string boot = dir.WriteText("boot.bin", "boot" + std::string(508, '\1'));
    const std::string app = dir.WriteText("app.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                                     ":10001000101112131415161718191A1B1C1D1E1F68\n"
                                                     ":00000001FF\n");
    EXPECT_EQ(RunTool({"--form", "twos", "--store", "1FF", "--in-place", boot}).out,
              "Start from [00000000]=62 to [000001FF]=00\n51\n");
    EXPECT_EQ(ValueLine(RunTool({boot})), "00");
    const std::string crc = (dir.Path() / "app-crc.hex").string(), stm32 = (dir.Path() / "app-stm32.hex").string();
    EXPECT_EQ(RunTool({"--input", "ihex", "--algorithm", "CRC-32", "--to", "1F", "--store", "20", "-o", crc, app}).out,
              "Start from [00000000]=00 to [0000001F]=1F\n91267E8A\n");
    EXPECT_EQ(BytesAt(crc, *FindImageFormat("ihex"), 0x20, 4), "8A7E2691");
    EXPECT_EQ(RunTool({"--input", "ihex", "--algorithm", "CRC-32/MPEG-2", "--read", "4", "--to", "1F", "--store", "20",
                       "-o", stm32, app})
                  .out,
              "Start from [00000000]=03020100 to [0000001C]=1F1E1D1C\n63699701\n");
    EXPECT_EQ(BytesAt(stm32, *FindImageFormat("ihex"), 0x20, 4), "01976963");
    EXPECT_EQ(RunTool({"--input", "ihex", "--algorithm", "CRC-32/MPEG-2", "--read", "4", "--to", "1F", "--verify", "20",
                       stm32}),
              (Outcome{kExitOk, stm32 + ": OK\n", ""}));

    // The whole flash, the CRC at its top, the rest read as erased flash.
    const std::string flash = dir.WriteText("flash.hex", ":020000040800F2\n"
                                                         ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                                         ":00000001FF\n");
    const std::string pad = (dir.Path() / "pad.hex").string();
    const std::vector<std::string> whole{"--input", "ihex", "--fill", "FF", "--pad", "--algorithm", "CRC-32",
                                         "--start", "08000000", "--to", "0803FFFB"};
    std::vector<std::string> store = whole;
    store.insert(store.end(), {"--store", "0803FFFC", "-o", pad, flash});
    const Outcome stored = RunTool(store);
    ASSERT_EQ(stored.code, kExitOk) << stored;
    EXPECT_EQ(stored.out.substr(0, stored.out.find('\n')), "Start from [08000000]=00 to [0803FFFB]=FF");
    std::vector<std::string> verify = whole;
    verify.insert(verify.end(), {"--verify", "0803FFFC", pad});
    EXPECT_EQ(RunTool(verify), (Outcome{kExitOk, pad + ": OK\n", ""}));
}

// An input whose every read fails, counting the bytes asked of it: a store
// refused before any work reads none, and prints no result.
struct UnreadableInput {
    std::shared_ptr<std::uint64_t> Reads = std::make_shared<std::uint64_t>(0);
    SourceOpener Opener() const {
        return [reads = Reads](const std::string& path) -> std::unique_ptr<SourceFile> {
            auto source = std::make_unique<MemorySource>(std::vector<std::byte>(100), path);
            source->FailReadsReaching(0);
            source->BeforeEachRead([reads](MemorySource&) { ++*reads; });
            return source;
        };
    }
};

// A destination that is no regular file nor a new name in an existing
// folder is refused before the calculation: exit 2, the name as typed, no
// output, nothing read, and what it names stays as it was (the null device
// a device, with its numbers, even for root).
TEST(StoreOption, DestinationsThatAreNoFileAreRefusedBeforeAnyWork) {
    TempDir dir;
    const std::string input = dir.Write("in.bin", testing::RandomBytes(100, 2));
    const auto at = [&](const char* name) { return (dir.Path() / name).string(); };
    fs::create_directory(at("folder"));
    std::vector<std::string> names = {"", at("folder"), at("folder") + "/", at("missing/out.bin")};
#ifndef _WIN32
    names.insert(names.end(), {"/dev/null", "/dev/stdout"});
    fs::create_symlink(at("folder"), at("to-folder"));
    fs::create_symlink(at("nothing-here"), at("dangling"));
    fs::create_symlink(at("loop"), at("loop"));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    names.insert(names.end(), {at("to-folder"), at("dangling"), at("loop"), at("fifo")});
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
#endif
    const std::set<std::string> before = [&] {
        std::set<std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir.Path())) entries.insert(entry.path().filename().string());
        return entries;
    }();
    for (const std::string& name : names) {
        SCOPED_TRACE("-o \"" + name + "\"");
        UnreadableInput unreadable;
        const Outcome outcome = RunTool({"--store", "10", "-o", name, input}, unreadable.Opener());
        EXPECT_EQ(outcome.code, kExitUsage) << outcome;
        EXPECT_EQ(outcome.out, "");
        const std::string shown = name.empty() ? "vellomar-sum: cannot write the patched copy: "
                                               : "vellomar-sum: " + name + ": cannot ";
        EXPECT_EQ(outcome.err.rfind(shown, 0), 0u) << outcome.err;
        EXPECT_EQ(*unreadable.Reads, 0u);
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(dir.Path())) after.insert(entry.path().filename().string());
        EXPECT_EQ(after, before);
    }
#ifndef _WIN32
    struct stat still {};
    ASSERT_EQ(::stat("/dev/null", &still), 0);
    EXPECT_TRUE(S_ISCHR(still.st_mode));
    EXPECT_EQ(still.st_rdev, null.st_rdev);
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_TRUE(fs::is_symlink(at("to-folder")));
    // A link to a regular file is written through, and stays a link.
    const std::string target = dir.WriteText("target.bin", "old");
    fs::create_symlink(target, at("to-file"));
    EXPECT_EQ(RunTool({"--store", "10", "-o", at("to-file"), input}).code, kExitOk);
    EXPECT_TRUE(fs::is_symlink(at("to-file")));
    EXPECT_EQ(fs::file_size(target), 100u);
#endif
}

// A binary's copy that would grow further than the request asks is refused
// before any work, leaving no file: a field whose end wraps past 2^64 (it
// once wrote fill bytes until the disk was full), one 17 MiB past the end,
// one past a padded range. 16 MiB, or up to a padded range's end, is let
// through.
TEST(StoreOption, ACopyGrowingFarPastTheInputIsRefusedBeforeAnyWork) {
    TempDir dir;
    const std::string input = dir.Write("in.bin", testing::RandomBytes(100, 3));
    const std::string out = (dir.Path() / "o.bin").string();
    // (--input binary: no look at the input's first bytes for records.)
    const std::vector<std::vector<std::string>> refused = {
        {"--input", "binary", "--add", "4", "--store", "FFFFFFFFFFFFFFFE", "-o", out, input},
        {"--input", "binary", "--store", "0x1100000", "-o", out, input},
        {"--input", "binary", "--store", "1000064", "-o", out, input},
        {"--input", "binary", "--pad", "--length", "200", "--store", "1000201", "-o", out, input},
        {"--input", "binary", "--store", "1100000", "--in-place", input},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[args.size() - 4] + " " + args[args.size() - 3]);
        UnreadableInput unreadable;
        const Outcome outcome = RunTool(args, unreadable.Opener());
        EXPECT_EQ(outcome.code, kExitUsage) << outcome;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(*unreadable.Reads, 0u);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(fs::file_size(input), 100u);
    }
    // The real file, as the program opens it, without --input.
    EXPECT_EQ(RunTool({"--add", "4", "--store", "FFFFFFFFFFFFFFFE", "-o", out, input}),
              (Outcome{kExitUsage, "",
                       "vellomar-sum: " + out +
                           ": the field FFFFFFFFFFFFFFFE+4 runs past FFFFFFFFFFFFFFFF, the largest size a file can "
                           "have\n"}));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(RunTool({"--store", "0x1100000", "-o", out, input}).err,
              "vellomar-sum: " + out + ": not written: the field 01100000+1 would make the copy 17825693 bytes longer "
              "than the input's 100 bytes; a copy grows by at most 16 MiB unless a padded range (--pad and the "
              "range's end) reaches the field\n");

    // Up to 16 MiB, or up to the padded range's end and the field right
    // after it, the copy is made.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--length", "64", "--store", "1000063", "-o", out, input},
          {"--pad", "--length", "1000200", "--store", "1000200", "-o", out, input}}) {
        EXPECT_EQ(RunTool(args).code, kExitOk) << args[3];
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
}

// A record line that starts with a CR (or blanks and CRs) is read as the
// reader reads it, and stored into: once a crash (Intel HEX) and a refusal
// naming the hidden temporary file (S-records).
TEST(StoreOption, RecordLinesStartingWithACarriageReturnAreStored) {
    TempDir dir;
    for (const auto& [input, text] :
         {std::pair<std::string, std::string>{"ihex", "\r:0400000001020304F2\n:00000001FF\n"},
          {"srec", "\rS107000001020304EE\nS9030000FC\n"}}) {
        SCOPED_TRACE(input);
        const std::string file = dir.WriteText("cr." + input, text);
        const std::string out = (dir.Path() / ("o." + input)).string();
        const Outcome outcome = RunTool({"--input", input, "--store", "0", "-o", out, file});
        EXPECT_EQ(outcome.code, kExitOk) << outcome;
        EXPECT_EQ(outcome.err.find("/."), std::string::npos) << outcome.err;
        EXPECT_EQ(BytesAt(out, *FindImageFormat(input), 0, 4), "09020304");
        const std::set<std::string> expected = {"cr.ihex", "cr.srec", "o.ihex", "o.srec"};
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_TRUE(expected.count(entry.path().filename().string())) << entry.path();
    }
}

// The command's shape: --store takes one named FILE and one destination.
TEST(StoreOption, Refusals) {
    TempDir dir;
    const std::string a = dir.WriteText("a.bin", "abc"), b = dir.WriteText("b.bin", "def");
    const std::string out = (dir.Path() / "out.bin").string();
    const std::vector<std::vector<std::string>> refused = {
        {"--store", "0", a},
        {"--store", "0", "-o", out, "--in-place", a},
        {"--store", "0", "-o", out, a, b},
        {"--store", "0", "-o", out, "-"},
        {"--store", "0", "-o", out, "--check", a},
        {"-o", out, a},
        {"--in-place", a},
        {"--store", "G", "-o", out, a},
    };
    for (const auto& args : refused) {
        const Outcome outcome = RunTool(args);
        EXPECT_EQ(outcome.code, kExitUsage) << args[0] << " " << args[1] << ": " << outcome;
        EXPECT_FALSE(fs::exists(out));
    }
    // Each says what is wrong with it: standard input only where it was named.
    const auto first = [](const Outcome& outcome) { return outcome.err.substr(0, outcome.err.find('\n')); };
    EXPECT_EQ(first(RunTool({"--store", "10", "-o", out, a, b})), "vellomar-sum: --store needs exactly one FILE");
    EXPECT_EQ(first(RunTool({"--store", "10", "-o", out, "-"})),
              "vellomar-sum: --store needs exactly one FILE, not standard input");
}

} // namespace
} // namespace vellomar::cli
