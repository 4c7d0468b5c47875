// Files that change under the program, and paths that cannot name a file:
// the pass either reports the bytes that were there or fails with a read
// error, and a bad path is a clean open error.

#include "vellomar/ChecksumPass.h"
#include "pass/PassInternal.h"
#include "Reading.h"
#include "vellomar/ResultLines.h"
#include "vellomar/FileErrors.h"
#include "vellomar/SourceFile.h"
#include "OpenErrorText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar {
namespace {

using testing::OpenErrorText;
using testing::TempDir;

// 0x00, 0x01, ... 0xFF, 0x00, ...: `count` bytes whose sums are easy to state.
std::vector<std::byte> Ramp(std::size_t count, int first = 0) {
    std::vector<std::byte> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::byte>(first + i);
    return bytes;
}

std::string Lines(const ChecksumReport& r) { return RangeLine(r) + " | " + ValueLine(r, UnitWidth::Four); }

// A real file whose reads go through a hook first, so a test can change the
// file on disk at an exact point of the pass.
class HookedFile : public SourceFile {
public:
    HookedFile(std::unique_ptr<SourceFile> file, std::function<void(std::uint64_t position)> beforeRead)
        : file_(std::move(file)), beforeRead_(std::move(beforeRead)) {}
    const std::string& Path() const override { return file_->Path(); }
    std::uint64_t Size() const override { return file_->Size(); }
    void SetPosition(std::uint64_t offset) override {
        position_ = offset;
        file_->SetPosition(offset);
    }
    std::size_t Read(std::span<std::byte> buffer) override {
        beforeRead_(position_);
        const std::size_t got = file_->Read(buffer);
        position_ += got;
        return got;
    }

private:
    std::unique_ptr<SourceFile> file_;
    std::function<void(std::uint64_t)> beforeRead_;
    std::uint64_t position_ = 0;
};

// The window fills in the size at Open File; if the file shrinks before
// Calculate, the pass clips to the size it finds when it starts.
TEST(HostileFile, ShrinkingBeforeThePassClipsToTheSizeAtItsStart) {
    TempDir dir;
    const std::string path = dir.Write("image.bin", Ramp(0x1000));
    const auto file = OpenSourceFile(path);
    ASSERT_EQ(file->Size(), 0x1000u);
    ASSERT_EQ(::truncate(path.c_str(), 0x800), 0);

    // By Length 1000, and To 1000 (one past the old end): both clip to 800.
    EXPECT_EQ(Lines(RunChecksumPass(*file, {0, 0x1000}, testing::Reading(UnitWidth::One))),
              "Start from [00000000]=00 to [000007FF]=FF | 0003FC00");
    EXPECT_EQ(Lines(RunChecksumPass(*file, {0, 0x1001}, testing::Reading(UnitWidth::Two))),
              "Start from [00000000]=0100 to [000007FE]=FFFE | 0201FC00");
    EXPECT_EQ(Lines(RunChecksumPass(*file, {0x900, 0x100}, testing::Reading(UnitWidth::One))), "Start from [00000900]= | 00000000");
}

// A real truncate on disk while the pass is between two blocks: the next read
// falls short of the range, and that is an error, never a sum of what was read.
TEST(HostileFile, ShrinkingOnDiskDuringThePassIsAReadError) {
    TempDir dir;
    const std::string path = dir.Write("image.bin", Ramp(4 * kPassBlockBytes));
    bool truncated = false;
    HookedFile file(OpenSourceFile(path), [&](std::uint64_t position) {
        if (!truncated && position >= 2 * kPassBlockBytes) {
            ASSERT_EQ(::truncate(path.c_str(), 2 * kPassBlockBytes + 0x64), 0);
            truncated = true;
        }
    });
    try {
        const ChecksumReport r = RunChecksumPass(file, {0, 4 * kPassBlockBytes}, testing::Reading(UnitWidth::Four));
        FAIL() << "a report: " << Lines(r);
    } catch (const FileReadError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + path +
                                             "\" at offset 00080064. The file ended before the range did; it may "
                                             "have shrunk during the calculation");
        EXPECT_EQ(e.Kind(), ReadErrorKind::Shrank);
        EXPECT_EQ(e.Offset(), 0x80064u);
        EXPECT_EQ(e.Errno(), 0);
    }
    EXPECT_TRUE(truncated);
}

// Bytes appended after Open File are read only if the range asks for them:
// the window's range (the size at open) still gives the old numbers.
TEST(HostileFile, GrowingAfterOpeningIsReadOnlyWhenTheRangeReachesIt) {
    TempDir dir;
    const std::string path = dir.Write("log.bin", std::vector<std::byte>(0x100, std::byte{0x01}));
    const auto file = OpenSourceFile(path);
    {
        std::ofstream append(path, std::ios::binary | std::ios::app);
        append << std::string(0x100, '\x02');
    }
    EXPECT_EQ(file->Size(), 0x200u);
    EXPECT_EQ(Lines(RunChecksumPass(*file, {0, 0x100}, testing::Reading(UnitWidth::One))),
              "Start from [00000000]=01 to [000000FF]=01 | 00000100");
    EXPECT_EQ(Lines(RunChecksumPass(*file, {0, file->Size()}, testing::Reading(UnitWidth::One))),
              "Start from [00000000]=01 to [000001FF]=02 | 00000300");
}

// Replacing the file by rename, or deleting it, leaves the opened file in
// the program's hands: its bytes, not the newcomer's, are summed.
TEST(HostileFile, ReplacedOrDeletedFileKeepsReadingWhatWasOpened) {
    TempDir dir;
    const std::string path = dir.Write("image.bin", std::vector<std::byte>(0x10, std::byte{0x11}));
    const std::string newcomer = dir.Write("image.bin.new", std::vector<std::byte>(0x20, std::byte{0x22}));
    const auto held = OpenSourceFile(path);
    std::filesystem::rename(newcomer, path);

    const std::string opened = "Start from [00000000]=11 to [0000000F]=11 | 00000110";
    EXPECT_EQ(Lines(RunChecksumPass(*held, {0, 0x20}, testing::Reading(UnitWidth::One))), opened);
    EXPECT_EQ(held->Path(), path);
    const auto reopened = OpenSourceFile(path);
    EXPECT_EQ(Lines(RunChecksumPass(*reopened, {0, 0x20}, testing::Reading(UnitWidth::One))),
              "Start from [00000000]=22 to [0000001F]=22 | 00000440");

    std::filesystem::remove(path);
    EXPECT_EQ(Lines(RunChecksumPass(*held, {0, 0x20}, testing::Reading(UnitWidth::One))), opened);
}

// Opening has side effects on some special files (a FIFO's waiting writer is
// released, a watchdog device arms, a tape rewinds), so what is refused must
// be refused before it is opened at all.
TEST(HostileFile, RefusedSpecialFilesAreNeverOpened) {
    TempDir dir;
    const std::string fifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir.Path() / "link-to-fifo").string();
    std::filesystem::create_symlink(fifo, link);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    EXPECT_EQ(OpenErrorText(fifo), "Cannot open file \"" + fifo + "\". Not a regular file or block device");
    EXPECT_EQ(OpenErrorText(link), "Cannot open file \"" + link + "\". Not a regular file or block device");
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    EXPECT_EQ(::read(watch, event, sizeof event), -1) << "the FIFO was opened";
    ::close(watch);
}

// Paths that cannot name a readable file give the open error with the
// system's reason; the longest path the system takes still opens.
TEST(HostileFile, PathsAtAndPastTheSystemLimitsAreCleanOpenErrors) {
    TempDir dir;
    const std::string base = dir.Path().string();
    const std::string regular = dir.Write("regular.bin", Ramp(4, 1));

    // Nested folders of 100 characters, then a name that makes the whole path
    // PATH_MAX - 1 characters long: the longest that fits with its NUL.
    std::string folder = base;
    while (PATH_MAX - 1 - folder.size() > 201) folder += "/" + std::string(100, 'd');
    std::filesystem::create_directories(folder);
    const std::string name(PATH_MAX - 1 - folder.size() - 1, 'n');
    const std::string longest = folder + "/" + name;
    ASSERT_EQ(longest.size(), std::size_t{PATH_MAX - 1});
    dir.Write(longest.substr(base.size() + 1), Ramp(4, 1));
    EXPECT_EQ(Lines(RunChecksumPass(*OpenSourceFile(longest), {0, 4}, testing::Reading(UnitWidth::Four))),
              "Start from [00000000]=04030201 to [00000000]=4030201 | 04030201");

    // One character more: the file exists, but its path is too long to name.
    const std::string pastLimit = longest + "x";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    const int made = ::openat(folderFd, (name + "x").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ::close(made);

    const std::string loop = base + "/loop";
    std::filesystem::create_symlink("loop", loop);
    const std::string dangling = base + "/dangling";
    std::filesystem::create_symlink("nowhere", dangling);
    const std::string longName = base + "/" + std::string(NAME_MAX + 1, 'n');
    const std::string withNul = regular + std::string(1, '\0') + "tail";

    const struct {
        std::string path, reason;
    } cases[] = {
        {pastLimit, "File name too long"},
        {longName, "File name too long"},
        {loop, "Too many levels of symbolic links"},
        {dangling, "No such file or directory"},
        {regular + "/x", "Not a directory"},
        // The system would stop at the NUL and open regular.bin instead.
        {withNul, "Invalid argument"},
    };
    // The path with a NUL (a control character) is shown shell-quoted.
    for (const auto& c : cases) {
        const std::string shown = c.path == withNul ? "'" + regular + "'$'\\000''tail'" : "\"" + c.path + "\"";
        EXPECT_EQ(OpenErrorText(c.path), "Cannot open file " + shown + ". " + c.reason) << c.path.size();
    }

    // The folder tree is removed by its own descriptor: the last path is too
    // long to remove by name.
    ::unlinkat(folderFd, (name + "x").c_str(), 0);
    ::close(folderFd);
}

} // namespace
} // namespace vellomar
