// ELF files read as images, against binutils' readings of the same files:
// objcopy's binary and Intel HEX (the HEX read by the engine's own reader),
// readelf's program headers and nm's symbols. The ELF files are built at
// test time (TestElf.h); a test whose toolchain is missing skips. Then the
// damaged files, made by changing a built file's bytes, each refused with
// its kind.

#include "vellomar/ElfSymbols.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ImageSource.h"
#include "vellomar/ParallelPass.h"
#include "image/elf/ElfFile.h"

#include "MemorySource.h"
#include "SimpleElfParser.h"
#include "SpawnProgram.h"
#include "TempDir.h"
#include "TestElf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace vellomar {
namespace {

using testing::TempDir;
using testing::TestElf;

const ImageFormat& Elf() { return *FindImageFormat("elf"); }
const ImageFormat& IntelHex() { return *FindImageFormat("ihex"); }

#define SKIP_WITHOUT_TOOLCHAIN(kind)                                                                                   \
    if (const std::string missing = testing::ToolchainMissing(kind); !missing.empty())                                 \
    GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)"

std::vector<std::byte> FileBytes(const std::string& path) {
    const std::string text = testing::Slurp(path);
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    return {bytes, bytes + text.size()};
}

std::vector<std::byte> ReadImage(SourceFile& image, std::uint64_t from, std::uint64_t count) {
    std::vector<std::byte> bytes(static_cast<std::size_t>(count));
    image.SetPosition(from);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::size_t got = image.Read(std::span(bytes).subspan(have));
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return bytes;
}

PassSettings Crc32(std::byte fill) {
    PassSettings settings;
    settings.Algo = *FindAlgorithm("CRC-32");
    settings.Fill = fill;
    return settings;
}

PassSettings Sum16(std::byte fill) {
    PassSettings settings;
    settings.Read = UnitWidth::Two;
    settings.Fill = fill;
    return settings;
}

// The value a report gives, its offsets aside.
std::pair<std::uint64_t, std::uint64_t> Value(const ChecksumReport& report) {
    return {report.Value.value_or(0) ^ report.Sum, report.Length};
}

class ElfOracle : public ::testing::TestWithParam<TestElf> {};

// The image is objcopy's binary at its lowest address and the HEX objcopy
// writes, byte for byte and in every sum and CRC: over the whole image and
// over ranges from inside each segment into the gap after it, read with
// the gaps as 00 and as FF, through sequential and parallel passes.
TEST_P(ElfOracle, ReadsAsObjcopyBinaryAndHex) {
    SKIP_WITHOUT_TOOLCHAIN(GetParam());
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, GetParam());
    const std::vector<testing::LoadLine> loads = testing::ReadElfLoads(dir, GetParam(), elf);
    const std::string hex = testing::ObjCopy(dir, GetParam(), elf, "ihex", (dir.Path() / "app.hex").string());

    for (const std::uint8_t fill : {0x00, 0xFF}) {
        SCOPED_TRACE(fill);
        const std::string bin = testing::ObjCopy(dir, GetParam(), elf, "binary", (dir.Path() / "app.bin").string(),
                                                 {"--gap-fill", std::to_string(fill)});
        const auto image = OpenImageSource(elf, Elf(), std::byte{fill});
        const auto hexImage = OpenImageSource(hex, IntelHex(), std::byte{fill});
        const auto binary = OpenSourceFile(bin);
        EXPECT_EQ(&image->Format(), &Elf());
        EXPECT_EQ(image->LowestAddress(), hexImage->LowestAddress());
        EXPECT_EQ(image->HighestAddress(), hexImage->HighestAddress());
        EXPECT_EQ(image->Size(), image->HighestAddress() + 1);
        const std::uint64_t base = image->LowestAddress();
        const std::vector<std::byte> whole = ReadImage(*image, base, image->HighestAddress() - base + 1);
        EXPECT_EQ(whole, FileBytes(bin));
        EXPECT_EQ(whole, ReadImage(*hexImage, base, image->HighestAddress() - base + 1));

        std::vector<ChecksumRange> ranges{DefaultImageRange(*image), {base + 3, image->HighestAddress() - base - 5}};
        for (const testing::LoadLine& load : loads) {
            if (load.FileSize == 0) continue;
            const std::uint64_t end = load.PhysicalAddress + load.FileSize;
            ranges.push_back({end - std::min<std::uint64_t>(load.FileSize, 5), 0x40});
            ranges.push_back({load.PhysicalAddress - std::min(load.PhysicalAddress - base, std::uint64_t{7}), 0x11});
        }
        for (const ChecksumRange& range : ranges) {
            SCOPED_TRACE(FormatHex(range.Start, 8));
            const ChecksumRange inBinary{range.Start - base, range.Length};
            for (const PassSettings& settings : {Crc32(std::byte{fill}), Sum16(std::byte{fill})}) {
                for (const unsigned workers : {1u, 3u}) {
                    const ChecksumReport got = RunParallelChecksumPass(*image, range, settings, workers);
                    EXPECT_EQ(got, RunParallelChecksumPass(*hexImage, range, settings, 1));
                    EXPECT_EQ(Value(got), Value(RunParallelChecksumPass(*binary, inBinary, settings, 1)));
                }
            }
            EXPECT_EQ(image->HoldsData(range), hexImage->HoldsData(range));
        }
    }
}

// The program headers are readelf's, and every name nm gives one value
// resolves to it, moved to the load address where its section loads
// elsewhere; an ARM function's Thumb bit is no part of its address.
TEST_P(ElfOracle, SegmentsAndSymbolsAreReadelfsAndNms) {
    SKIP_WITHOUT_TOOLCHAIN(GetParam());
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, GetParam());
    const auto file = OpenSourceFile(elf);
    const ElfLayout layout = ParseElf(*file);
    const std::vector<testing::LoadLine> loads = testing::ReadElfLoads(dir, GetParam(), elf);
    ASSERT_EQ(layout.Loads.size(), loads.size());
    for (std::size_t i = 0; i < loads.size(); ++i) {
        EXPECT_EQ(layout.Loads[i].Offset, loads[i].Offset);
        EXPECT_EQ(layout.Loads[i].VirtualAddress, loads[i].VirtualAddress);
        EXPECT_EQ(layout.Loads[i].PhysicalAddress, loads[i].PhysicalAddress);
        EXPECT_EQ(layout.Loads[i].FileSize, loads[i].FileSize);
        EXPECT_EQ(layout.Loads[i].MemorySize, loads[i].MemorySize);
    }

    const ElfSymbols symbols = ReadElfSymbols(elf);
    const auto nm = testing::NmSymbols(dir, GetParam(), elf);
    std::size_t resolved = 0;
    for (const auto& [name, values] : nm) {
        // readelf's load table moves a run address in a segment that
        // loads elsewhere: the first whose run range holds it, its end
        // included (the end of .data is .data's).
        std::uint64_t expected = values.front();
        if (GetParam() == TestElf::ArmCortexM && (name == "reset" || name == "other")) expected &= ~std::uint64_t{1};
        for (const testing::LoadLine& load : loads)
            if (expected >= load.VirtualAddress && expected <= load.VirtualAddress + load.MemorySize) {
                expected = expected - load.VirtualAddress + load.PhysicalAddress;
                break;
            }
        if (name.front() == '$' || values.size() > 1) continue; // ARM mapping symbols; twins below
        EXPECT_EQ(symbols.Resolve(name), expected) << name;
        ++resolved;
    }
    EXPECT_GE(resolved, 3u);
}

INSTANTIATE_TEST_SUITE_P(Toolchains, ElfOracle,
                         ::testing::Values(TestElf::ArmCortexM, TestElf::Host64, TestElf::PowerPc32,
                                           TestElf::PowerPc64),
                         [](const auto& info) { return testing::TestElfName(info.param); });

// .data runs in RAM and is loaded after .rodata in flash: its symbols
// resolve to where their initial values are in the HEX objcopy writes.
TEST(ElfSymbols, DataSymbolsResolveToWhereTheirValuesAreLoaded) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::ArmCortexM);
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, TestElf::ArmCortexM);
    const std::string hex =
        testing::ObjCopy(dir, TestElf::ArmCortexM, elf, "ihex", (dir.Path() / "app.hex").string());
    const auto nm = testing::NmSymbols(dir, TestElf::ArmCortexM, elf);
    const ElfSymbols symbols = ReadElfSymbols(elf);
    const auto hexImage = OpenImageSource(hex, IntelHex());

    ASSERT_EQ(nm.at("counter").front(), 0x20000000u); // runs in RAM
    const std::uint64_t counter = symbols.Resolve("counter");
    EXPECT_EQ(counter, nm.at("__data_load").front());
    const std::vector<std::byte> value = ReadImage(*hexImage, counter, 4);
    const std::vector<std::byte> expected{std::byte{0x78}, std::byte{0x56}, std::byte{0x34}, std::byte{0x12}};
    EXPECT_EQ(value, expected);
    const std::vector<std::byte> greeting = ReadImage(*hexImage, symbols.Resolve("greeting"), 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(greeting.data()), greeting.size()), "hello from ram");
    // The end of .data, a linker-script symbol, moves with it.
    EXPECT_EQ(symbols.Resolve("__data_end") - symbols.Resolve("__data_start"),
              nm.at("__data_end").front() - nm.at("__data_start").front());
    EXPECT_EQ(symbols.Resolve("__data_start"), nm.at("__data_load").front());
    // Flash symbols stay where they are.
    EXPECT_EQ(symbols.Resolve("app_crc"), 0x08000200u);
    EXPECT_EQ(symbols.Resolve(*ParseSymbolAddress("@__app_end+1")), 0x08000200u);
    EXPECT_EQ(symbols.Resolve(*ParseSymbolAddress("@app_crc-200")), 0x08000000u);
}

TEST(ElfSymbols, UnknownAndAmbiguousNamesAreRefusedNamingThem) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::ArmCortexM);
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, TestElf::ArmCortexM);
    const ElfSymbols symbols = ReadElfSymbols(elf);
    ASSERT_EQ(testing::NmSymbols(dir, TestElf::ArmCortexM, elf).at("twin").size(), 2u);
    const struct {
        std::string name;
        SymbolErrorKind kind;
        std::string says;
    } cases[] = {
        {"no_such_symbol", SymbolErrorKind::Unknown, "no symbol \"no_such_symbol\""},
        {"twin", SymbolErrorKind::Ambiguous, "the symbol \"twin\" has more than one address"},
        {"Counter", SymbolErrorKind::Unknown, "no symbol \"Counter\""},
    };
    for (const auto& c : cases) {
        try {
            symbols.Resolve(c.name);
            ADD_FAILURE() << c.name << " resolved";
        } catch (const SymbolError& e) {
            EXPECT_EQ(e.Kind(), c.kind);
            EXPECT_EQ(e.Name(), c.name);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(elf), std::string::npos) << e.what();
        }
    }
    // Past either end of the address space, never wrapped.
    for (const char* text : {"@app_crc-8000201", "@app_crc+FFFFFFFFF7FFFE00"}) {
        try {
            symbols.Resolve(*ParseSymbolAddress(text));
            ADD_FAILURE() << text << " resolved";
        } catch (const SymbolError& e) {
            EXPECT_EQ(e.Kind(), SymbolErrorKind::Range) << text;
        }
    }
    EXPECT_EQ(symbols.Resolve(*ParseSymbolAddress("@app_crc+FFFFFFFFF7FFFDFF")), UINT64_MAX);
    EXPECT_EQ(symbols.Resolve(*ParseSymbolAddress("@app_crc-8000200")), 0u);
}

TEST(ElfSymbols, SymbolAddressSyntax) {
    const struct {
        const char* text;
        std::optional<SymbolAddress> address; // nullopt: no symbol address, or refused when `refused`
        bool refused;
    } cases[] = {
        {"@__app_start", SymbolAddress{"__app_start", 0, false}, false},
        {"@__app_end-1", SymbolAddress{"__app_end", 1, true}, false},
        {"@crc+1f", SymbolAddress{"crc", 0x1F, false}, false},
        {"@a.b$c+0000000000000000FFFFFFFFFFFFFFFF", SymbolAddress{"a.b$c", UINT64_MAX, false}, false},
        {"08000000", std::nullopt, false},
        {"", std::nullopt, false},
        {"@", std::nullopt, true},
        {"@+4", std::nullopt, true},
        {"@crc+", std::nullopt, true},
        {"@crc-0x4", std::nullopt, true},
        {"@crc+1+2", std::nullopt, true},
        {"@crc+10000000000000000", std::nullopt, true},
        {"@two words", std::nullopt, true},
        {"@tab\tname", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(ParseSymbolAddress(c.text), c.address);
            EXPECT_FALSE(c.refused);
        } catch (const SymbolError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.Kind(), SymbolErrorKind::Syntax);
            EXPECT_EQ(e.Name(), c.text);
        }
    }
}

// Little helpers to change a built ELF32 little-endian file's header fields.
void Put(std::vector<std::byte>& bytes, std::uint64_t at, std::uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) bytes[static_cast<std::size_t>(at + i)] = std::byte(value >> (8 * i));
}
std::uint64_t Get(const std::vector<std::byte>& bytes, std::uint64_t at, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= std::uint64_t(bytes[static_cast<std::size_t>(at + i)]) << (8 * i);
    return value;
}

// Each kind of damage, made in the ARM file (ELF32: program headers of 32
// bytes from e_phoff; fields p_offset +4, p_vaddr +8, p_paddr +12, p_filesz
// +16, p_memsz +20) and the host file (ELF64), is refused with its kind,
// reading nothing outside the file; the simple reading refuses each too.
TEST(ElfDamage, EachDamageIsRefusedWithItsKind) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::ArmCortexM);
    TempDir dir;
    const std::vector<std::byte> arm = FileBytes(testing::BuildTestElf(dir, TestElf::ArmCortexM));
    const std::uint64_t phoff = Get(arm, 28, 4);
    const auto ph = [&](int index, int field) { return phoff + 32 * static_cast<std::uint64_t>(index) + field; };
    ASSERT_EQ(Get(arm, 44, 2), 3u);                    // e_phnum: .text/.rodata, .data/.bss, .crc
    ASSERT_EQ(Get(arm, ph(2, 12), 4), 0x08000200u);    // .crc's load address
    const std::uint64_t shoff = Get(arm, 32, 4);

    using Mutation = std::function<void(std::vector<std::byte>&)>;
    const struct {
        const char* what;
        Mutation change;
        ImageErrorKind kind;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, ImageErrorKind::Empty},
        {"cut inside the magic", [](auto& b) { b.resize(3); }, ImageErrorKind::Truncated},
        {"cut inside the header", [](auto& b) { b.resize(40); }, ImageErrorKind::Truncated},
        {"no ELF", [](auto& b) { b[1] = std::byte{'e'}; }, ImageErrorKind::Magic},
        {"class 3", [](auto& b) { b[4] = std::byte{3}; }, ImageErrorKind::ElfClass},
        {"class 0", [](auto& b) { b[4] = std::byte{0}; }, ImageErrorKind::ElfClass},
        {"encoding 3", [](auto& b) { b[5] = std::byte{3}; }, ImageErrorKind::ElfEncoding},
        {"table past the end", [&](auto& b) { Put(b, 28, b.size() - 95, 4); }, ImageErrorKind::PastEnd},
        {"table offset near 2^32", [&](auto& b) { Put(b, 28, 0xFFFFFFF0, 4); }, ImageErrorKind::PastEnd},
        {"entries too small", [&](auto& b) { Put(b, 42, 16, 2); }, ImageErrorKind::EntrySize},
        {"segment past the end", [&](auto& b) { Put(b, ph(2, 16), b.size(), 4); Put(b, ph(2, 20), b.size(), 4); },
         ImageErrorKind::PastEnd},
        {"segment offset past the end", [&](auto& b) { Put(b, ph(0, 4), b.size() + 1, 4); }, ImageErrorKind::PastEnd},
        {"segment offset wraps", [&](auto& b) { Put(b, ph(2, 4), 0xFFFFFFFF, 4); }, ImageErrorKind::PastEnd},
        {"filesz above memsz", [&](auto& b) { Put(b, ph(1, 20), 2, 4); }, ImageErrorKind::SegmentSize},
        {"overlap with other bytes", [&](auto& b) { Put(b, ph(2, 12), 0x08000010, 4); }, ImageErrorKind::Overlap},
        {"more than 65,535 program headers",
         [&](auto& b) {
             Put(b, 44, 0xFFFF, 2);
             Put(b, shoff + 28, 70000, 4); // section header 0's sh_info
         },
         ImageErrorKind::HeaderCount},
        {"extended count without a section header", [&](auto& b) { Put(b, 44, 0xFFFF, 2); Put(b, 32, b.size(), 4); },
         ImageErrorKind::PastEnd},
        {"no byte to load",
         [&](auto& b) {
             for (int i = 0; i < 3; ++i) Put(b, ph(i, 16), 0, 4);
         },
         ImageErrorKind::NoData},
        {"no program headers", [&](auto& b) { Put(b, 44, 0, 2); }, ImageErrorKind::NoData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::byte> bytes = arm;
        c.change(bytes);
        std::vector<std::uint8_t> plain(bytes.size());
        if (!bytes.empty()) std::memcpy(plain.data(), bytes.data(), bytes.size());
        EXPECT_FALSE(testing::SimpleParseElf(plain));
        auto source = std::make_unique<testing::MemorySource>(bytes, "damaged.elf");
        // A read reaching past the end of the file fails the test.
        source->FailReadsReaching(bytes.size());
        try {
            OpenImageSource(std::move(source), Elf());
            ADD_FAILURE() << "accepted";
        } catch (const ImageFormatError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
            EXPECT_EQ(e.Format(), &Elf());
            EXPECT_EQ(e.Line(), 0u);
            EXPECT_EQ(std::string(e.what()).rfind("Cannot read image \"damaged.elf\". ", 0), 0u) << e.what();
        }
    }

    // Overlapping with equal bytes is no damage: .crc loaded again over
    // the same file bytes as the start of .text.
    std::vector<std::byte> twice = arm;
    const auto text = static_cast<std::ptrdiff_t>(Get(arm, ph(0, 4), 4));
    Put(twice, ph(2, 4), Get(arm, ph(0, 4), 4) + 0x10, 4);
    Put(twice, ph(2, 12), 0x08000010, 4);
    const auto image = OpenImageSource(std::make_unique<testing::MemorySource>(twice, "twice.elf"), Elf());
    EXPECT_EQ(ReadImage(*image, 0x08000000, 0x40), std::vector<std::byte>(arm.begin() + text, arm.begin() + text + 0x40));
}

// ELF64: a segment whose bytes run past the top of the address space.
TEST(ElfDamage, SegmentAboveTheAddressSpaceIsRefused) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::Host64);
    TempDir dir;
    const std::vector<std::byte> host = FileBytes(testing::BuildTestElf(dir, TestElf::Host64));
    const std::uint64_t phoff = Get(host, 32, 8);
    const std::uint64_t filesz = Get(host, phoff + 32, 8);
    ASSERT_EQ(Get(host, phoff, 4), 1u); // PT_LOAD
    ASSERT_GT(filesz, 1u);
    for (const std::uint64_t paddr : {UINT64_MAX - filesz + 2, UINT64_MAX - filesz + 1, UINT64_MAX - 1, UINT64_MAX - filesz}) {
        std::vector<std::byte> bytes = host;
        Put(bytes, phoff + 24, paddr, 8);
        const bool fits = paddr == UINT64_MAX - filesz; // its last byte at FFFFFFFFFFFFFFFE
        try {
            const auto image = OpenImageSource(std::make_unique<testing::MemorySource>(bytes, "high.elf"), Elf());
            EXPECT_TRUE(fits);
            EXPECT_EQ(image->HighestAddress(), UINT64_MAX - 1);
            EXPECT_EQ(image->Size(), UINT64_MAX);
        } catch (const ImageFormatError& e) {
            EXPECT_FALSE(fits) << e.what();
            EXPECT_EQ(e.Kind(), ImageErrorKind::Address) << e.what();
        }
    }
}

// The ELF magic with a known class and encoding names the format, before
// any text rule; and a file that
// changes after the open reads as changed, not as other bytes.
TEST(ElfImage, DetectedByItsMagicAndChangesAreReported) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::ArmCortexM);
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, TestElf::ArmCortexM);
    std::unique_ptr<SourceFile> file = OpenSourceFile(elf);
    EXPECT_EQ(DetectImageFormat(*file), &Elf());
    const std::unique_ptr<ImageSource> image = OpenDetectedImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(&image->Format(), &Elf());
    EXPECT_EQ(image->Format().Name, "ELF");
    for (const char* start : {"\x7F" "ELG\x01\x01", "\x7F" "ELF\x01\x03", "\x7F" "ELF\x03\x01", "\x7F" "ELF\x02"}) {
        std::unique_ptr<SourceFile> notElf = OpenSourceFile(dir.WriteText("not.bin", start));
        EXPECT_EQ(DetectImageFormat(*notElf), nullptr) << start;
    }
    std::unique_ptr<SourceFile> shortElf = OpenSourceFile(dir.WriteText("short.elf", "\x7F" "ELF\x02\x02"));
    EXPECT_EQ(DetectImageFormat(*shortElf), &Elf());

    // Cut inside .crc (file offset 2200): its size says so, and a read
    // reaching the segment's lost bytes fails there.
    std::filesystem::resize_file(elf, 0x2202);
    EXPECT_THROW(image->Size(), FileReadError);
    try {
        ReadImage(*image, image->LowestAddress(), image->HighestAddress() - image->LowestAddress() + 1);
        ADD_FAILURE() << "read a changed file";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.Kind(), ReadErrorKind::Changed);
        EXPECT_EQ(e.Offset(), 0x08000202u);
    }
}

// An image over a source without ReadAt reads as one with it, and reads
// the file only where segments lie.
TEST(ElfImage, ReadsTheSameWithoutReadAt) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::ArmCortexM);
    TempDir dir;
    const std::vector<std::byte> arm = FileBytes(testing::BuildTestElf(dir, TestElf::ArmCortexM));
    auto plain = std::make_unique<testing::MemorySource>(arm, "plain.elf");
    plain->ActAsStream();
    EXPECT_THROW(OpenImageSource(std::move(plain), Elf()), ImageFormatError);

    class NoReadAt : public testing::MemorySource {
    public:
        using MemorySource::MemorySource;
        bool SupportsReadAt() const override { return false; }
    };
    const auto sequential = OpenImageSource(std::make_unique<NoReadAt>(arm), Elf(), std::byte{0xA5});
    const auto positioned = OpenImageSource(std::make_unique<testing::MemorySource>(arm), Elf(), std::byte{0xA5});
    EXPECT_FALSE(sequential->SupportsReadAt());
    EXPECT_TRUE(positioned->SupportsReadAt());
    const std::uint64_t low = positioned->LowestAddress(), count = positioned->Size() - low + 16;
    std::vector<std::byte> at(static_cast<std::size_t>(count));
    EXPECT_EQ(positioned->ReadAt(low, at), count - 16);
    at.resize(static_cast<std::size_t>(count - 16));
    EXPECT_EQ(ReadImage(*sequential, low, count), at);
    EXPECT_EQ(at[0x1F0], std::byte{0xA5}); // in the gap before .crc
}

} // namespace
} // namespace vellomar
