// Storing into ELF files built at test time (TestElf.h), against the same
// store into the Intel HEX objcopy makes of them: objcopy's HEX of the
// stored ELF is the stored HEX, and the stored ELF differs from its input
// only in the field's bytes, at the file offset readelf gives the field's
// section. A field that no segment's file bytes hold is refused, leaving
// nothing behind.

#include "vellomar/ElfSymbols.h"
#include "vellomar/ImageSource.h"
#include "vellomar/ParallelPass.h"
#include "vellomar/StoreValue.h"

#include "SpawnProgram.h"
#include "TempDir.h"
#include "TestElf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vellomar {
namespace {

namespace fs = std::filesystem;
using testing::Slurp;
using testing::TempDir;
using testing::TestElf;

#define SKIP_WITHOUT_TOOLCHAIN(kind)                                                                                   \
    if (const std::string missing = testing::ToolchainMissing(kind); !missing.empty())                                 \
    GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)"

// Where each kind keeps its field: a symbol, and the section holding it.
struct Field {
    TestElf Kind;
    const char* Symbol;
    const char* Section;
    ByteOrder Order;
};

// CRC-32 of the whole image with the field's 4 bytes read as FF, to be
// stored at the field: run again over the copy it gives the same value.
StoreJob CrcJob(const std::string& input, const ImageFormat& format, std::uint64_t address, ByteOrder order,
                const std::string& output) {
    StoreJob job;
    job.Input = input;
    job.Destination = output;
    job.Format = &format;
    job.Address = address;
    job.Settings.Algo = *FindAlgorithm("CRC-32");
    job.Settings.Fill = std::byte{0xFF};
    job.Settings.Excluded.push_back({address, 4});
    const auto image = OpenImageSource(input, format, job.Settings.Fill);
    job.Range = DefaultImageRange(*image);
    job.Report = RunParallelChecksumPass(*image, job.Range, job.Settings, 1);
    job.Bytes = StoredBytes(*job.Report.Value, 4, order);
    return job;
}

const ImageFormat& Elf() { return *FindImageFormat("elf"); }

class ElfStore : public ::testing::TestWithParam<Field> {};

TEST_P(ElfStore, TheStoredElfIsTheStoredHexAndDiffersOnlyInTheField) {
    const Field field = GetParam();
    SKIP_WITHOUT_TOOLCHAIN(field.Kind);
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, field.Kind);
    const std::string hex = testing::ObjCopy(dir, field.Kind, elf, "ihex", (dir.Path() / "app.hex").string());
    const std::uint64_t address = ReadElfSymbols(elf).Resolve(field.Symbol);

    const StoreJob elfJob = CrcJob(elf, Elf(), address, field.Order, (dir.Path() / "stored.elf").string());
    const StoreJob hexJob = CrcJob(hex, *FindImageFormat("ihex"), address, field.Order, (dir.Path() / "stored.hex").string());
    ASSERT_EQ(elfJob.Report, hexJob.Report);
    StoreInCopy(elfJob);
    StoreInCopy(hexJob);

    const std::string again =
        testing::ObjCopy(dir, field.Kind, elfJob.Destination, "ihex", (dir.Path() / "again.hex").string());
    EXPECT_EQ(Slurp(again), Slurp(hexJob.Destination));
    EXPECT_NE(Slurp(again), Slurp(hex));

    // Byte by byte, as cmp -l shows them: only the field's bytes differ,
    // and they are the value.
    const std::string before = Slurp(elf), after = Slurp(elfJob.Destination);
    ASSERT_EQ(before.size(), after.size());
    // The field's file offset: its section's, plus its place in the section.
    const testing::SectionPlace section = testing::FindSection(dir, field.Kind, elf, field.Section);
    const std::uint64_t fieldOffset =
        section.Offset + (testing::NmSymbols(dir, field.Kind, elf).at(field.Symbol).front() - section.Address);
    std::set<std::uint64_t> differing;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) differing.insert(i);
    ASSERT_FALSE(differing.empty());
    EXPECT_GE(*differing.begin(), fieldOffset);
    EXPECT_LT(*differing.rbegin(), fieldOffset + 4);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(after[fieldOffset + i]), std::to_integer<std::uint8_t>(elfJob.Bytes[i]));

    // Stored again in place, the copy is its own fixed point: nothing changes.
    StoreJob inPlace = CrcJob(elfJob.Destination, Elf(), address, field.Order, elfJob.Destination);
    inPlace.InPlace = true;
    EXPECT_EQ(inPlace.Bytes, elfJob.Bytes);
    StoreInCopy(inPlace);
    EXPECT_EQ(Slurp(elfJob.Destination), after);
}

INSTANTIATE_TEST_SUITE_P(
    Toolchains, ElfStore,
    ::testing::Values(Field{TestElf::ArmCortexM, "app_crc", ".crc", ByteOrder::Little},
                      // .data: runs at 200000, loaded at 100100.
                      Field{TestElf::PowerPc32, "be_crc", ".data", ByteOrder::Big},
                      Field{TestElf::PowerPc64, "be_crc", ".data", ByteOrder::Big},
                      Field{TestElf::Host64, "host_crc", ".data", ByteOrder::Little}),
    [](const auto& info) { return testing::TestElfName(info.param.Kind); });

// A field the file holds no byte for: in the gap before .crc, across the
// end of .crc, in .bss (in memory, not in the file), and past the image.
TEST(ElfStore, AFieldOutsideTheSegmentsIsRefusedLeavingNothing) {
    SKIP_WITHOUT_TOOLCHAIN(TestElf::ArmCortexM);
    TempDir dir;
    const std::string elf = testing::BuildTestElf(dir, TestElf::ArmCortexM);
    const ElfSymbols symbols = ReadElfSymbols(elf);
    const std::string before = Slurp(elf);
    const std::string output = (dir.Path() / "stored.elf").string();
    std::set<std::string> listing;
    for (const auto& entry : fs::directory_iterator(dir.Path())) listing.insert(entry.path().filename().string());

    for (const std::uint64_t address : {std::uint64_t{0x080001F0}, std::uint64_t{0x08000202},
                                        symbols.Resolve("zeroes"), std::uint64_t{0x08001000}}) {
        SCOPED_TRACE(address);
        StoreJob job;
        job.Input = elf;
        job.Destination = output;
        job.Format = &Elf();
        job.Address = address;
        job.Bytes = StoredBytes(0x12345678, 4, ByteOrder::Little);
        job.Range = {0x08000000, 0x200};
        try {
            StoreInCopy(job);
            ADD_FAILURE() << "stored";
        } catch (const StoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("linker script"), std::string::npos) << message;
            EXPECT_NE(message.find("KEEP"), std::string::npos) << message;
            EXPECT_NE(message.find(elf), std::string::npos) << message;
        }
        std::set<std::string> now;
        for (const auto& entry : fs::directory_iterator(dir.Path())) now.insert(entry.path().filename().string());
        EXPECT_EQ(now, listing);
        EXPECT_EQ(Slurp(elf), before);
    }
}

} // namespace
} // namespace vellomar
