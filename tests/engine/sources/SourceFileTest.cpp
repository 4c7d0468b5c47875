#include "vellomar/SourceFile.h"

#include "vellomar/ChecksumPass.h"
#include "Reading.h"
#include "vellomar/ResultLines.h"
#include "vellomar/FileErrors.h"
#include "OpenErrorText.h"
#include "SizeZeroFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vellomar {
namespace {

using testing::OpenErrorText;
using testing::TempDir;

#ifndef _WIN32 // FIFOs, sockets and /dev: Windows devices are refused in tests/windows
TEST(SourceFile, RefusesWhatIsNotARegularFileOrBlockDevice) {
    TempDir dir;
    const std::string fifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir.Path() / "sock").string();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array leaves the zeroed last byte as the terminating
    // NUL. The temporary path must fit, or bind would create a shorter name than the one the case
    // opens.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what puts the socket file on disk. A failed socket() gives -1, which bind rejects
    // too, so this check covers both calls.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string dirPath = dir.Path().string();
    const std::string missing = dirPath + "/missing.bin";
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {missing, "Cannot open file \"" + missing + "\". No such file or directory"},
        {dirPath, "Cannot open file \"" + dirPath + "\". Is a directory"},
        {fifo, "Cannot open file \"" + fifo + "\". Not a regular file or block device"}, // no writer: must not hang
        {socketPath, "Cannot open file \"" + socketPath + "\". Not a regular file or block device"},
        {"/dev/null", "Cannot open file \"/dev/null\". Not a regular file or block device"},
        {"/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file or block device"},
        {"", "Cannot open file \"\". No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenErrorText(c.path), c.expected);
    ::close(sock);
}
#endif

TEST(SourceFile, ReadsSizePositionAndContentsWithoutCreatingAnything) {
    TempDir dir;
    const std::string path = dir.Write("five.bin", {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5}});
    const auto file = OpenSourceFile(path);
    EXPECT_EQ(file->Path(), path);
    EXPECT_EQ(file->Size(), 5u);
    file->SetPosition(3);
    std::byte buffer[8]{};
    EXPECT_EQ(file->Read(buffer), 2u);
    EXPECT_EQ(buffer[0], std::byte{4});
    EXPECT_EQ(file->Read(buffer), 0u);
    file->SetPosition(100);
    EXPECT_EQ(file->Read(buffer), 0u);

    EXPECT_THROW(OpenSourceFile(path + ".new"), FileOpenError);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

#ifndef _WIN32 // pseudo-files under /proc; Windows has none
// A pseudo-file reports size 0 but holds bytes: it is read as a stream to
// its end, and read again from its start by the next pass. An empty file
// stays an empty file.
TEST(SourceFile, APseudoFileIsReadAsAStreamToItsEnd) {
    const std::string path = "/proc/version";
    const std::optional<std::string> read = testing::SizeZeroFileContents(path);
    if (!read) GTEST_SKIP() << path << " is no pseudo-file of size 0 with contents here";
    const std::string& contents = *read;
    const std::uint64_t sum = testing::ByteSum(contents);

    const auto file = OpenSourceFile(path);
    EXPECT_TRUE(file->IsStream());
    for (int pass = 0; pass < 2; ++pass) {
        const ChecksumReport report = RunChecksumPass(*file, {0, 0xFFFFFFFF}, testing::Reading(UnitWidth::One));
        EXPECT_EQ(report.Length, contents.size());
        EXPECT_EQ(report.Sum, sum);
    }

    TempDir dir;
    const auto empty = OpenSourceFile(dir.Write("empty.bin", {}));
    EXPECT_FALSE(empty->IsStream());
    EXPECT_EQ(empty->Size(), 0u);
}

// A sysfs file reports a size of a page whatever it holds: it is known by
// the file system it lies on, not by its size, and read as a stream too.
TEST(SourceFile, AFileOnSysfsWhoseSizeLiesIsReadAsAStream) {
    for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
                             "/sys/kernel/mm/transparent_hugepage/defrag", "/sys/power/state"}) {
        std::ifstream in(path, std::ios::binary);
        const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (contents.empty() || error || size == 0 || size == contents.size()) continue;
        SCOPED_TRACE(path);
        const auto file = OpenSourceFile(path);
        EXPECT_TRUE(file->IsStream());
        const ChecksumReport report = RunChecksumPass(*file, {0, 0xFFFFFFFF}, testing::Reading(UnitWidth::One));
        EXPECT_EQ(report.Length, contents.size());
        EXPECT_EQ(report.Sum, testing::ByteSum(contents));
        return;
    }
    GTEST_SKIP() << "no sysfs file here whose size differs from its contents";
}
#endif

// A sparse file just past 4 GiB, with marker bytes around the 4 GiB line:
// nothing is written but the markers, and offsets keep every digit.
TEST(SourceFile, OffsetsPast4GiBAreReadAndShownTrue) {
    TempDir dir;
    const std::string path = (dir.Path() / "sparse.bin").string();
    {
        std::ofstream create(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, 0x100000010ull);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(0xFFFFFFFFll);
        const char markers[] = {'\x11', '\x22', '\x33'};
        out.write(markers, 3);
    }
    const auto file = OpenSourceFile(path);
    EXPECT_EQ(file->Size(), 0x100000010ull);

    const ChecksumReport across = RunChecksumPass(*file, {0xFFFFFFFF, 2}, testing::Reading(UnitWidth::One));
    EXPECT_EQ(RangeLine(across), "Start from [FFFFFFFF]=11 to [100000000]=22");
    EXPECT_EQ(ValueLine(across, UnitWidth::Two), "0033");

    const ChecksumReport tail = RunChecksumPass(*file, {0xFFFFFFF0, 0x100}, testing::Reading(UnitWidth::Four));
    EXPECT_EQ(RangeLine(tail), "Start from [FFFFFFF0]=00000000 to [10000000C]=00");
    EXPECT_EQ(ValueLine(tail, UnitWidth::Four), "11003322");

    // Big-endian units and an excluded byte past FFFFFFFF: 0011 and EE33.
    const PassSettings settings{UnitWidth::Two, ByteOrder::Big, {{0x100000000, 1}}, std::byte{0xEE}, {}};
    const ChecksumReport big = RunChecksumPass(*file, {0xFFFFFFFE, 4}, settings);
    EXPECT_EQ(RangeLine(big), "Start from [FFFFFFFE]=0011 to [100000000]=EE33");
    EXPECT_EQ(ValueLine(big, UnitWidth::Four), "0000EE44");
}

} // namespace
} // namespace vellomar
