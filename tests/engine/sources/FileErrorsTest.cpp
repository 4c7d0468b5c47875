// File errors keep what went wrong as facts (path, offset, errno, kind) as
// well as in their text; the owning descriptor closes exactly once.

#include "vellomar/FileErrors.h"

#include "vellomar/ImageFormatError.h"
#include "vellomar/SourceFile.h"
#include "sources/FileDescriptor.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellomar {
namespace {

using testing::TempDir;

#ifndef _WIN32 // POSIX errors from FIFOs, symbolic links and /dev; the Windows table is in tests/windows
std::optional<FileOpenError> OpenError(const std::string& path) {
    try {
        OpenSourceFile(path);
    } catch (const FileOpenError& e) {
        return e;
    }
    return std::nullopt;
}

// Each way an open fails, through OpenSourceFile: the kind follows from the
// system's error, and the text is built from the facts kept.
TEST(FileErrors, AnOpenErrorKeepsPathErrnoAndKind) {
    TempDir dir;
    const std::string base = dir.Path().string();
    const std::string regular = dir.Write("regular.bin", {std::byte{1}});
    const std::string fifo = base + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = base + "/loop";
    std::filesystem::create_symlink("loop", loop);

    const struct {
        std::string path;
        int error;
        OpenErrorKind kind;
        std::string reason;
    } cases[] = {
        {base + "/missing.bin", ENOENT, OpenErrorKind::NotFound, "No such file or directory"},
        {regular + "/x", ENOTDIR, OpenErrorKind::NotFound, "Not a directory"},
        {base, EISDIR, OpenErrorKind::IsDirectory, "Is a directory"},
        {fifo, 0, OpenErrorKind::NotRegular, "Not a regular file or block device"},
        {"/dev/null", 0, OpenErrorKind::NotRegular, "Not a regular file or block device"},
        {regular + std::string(1, '\0') + "tail", EINVAL, OpenErrorKind::BadName, "Invalid argument"},
        {base + "/" + std::string(NAME_MAX + 1, 'n'), ENAMETOOLONG, OpenErrorKind::BadName, "File name too long"},
        {loop, ELOOP, OpenErrorKind::OpenFailed, "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::optional<FileOpenError> e = OpenError(c.path);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Path(), c.path); // whole, even past a NUL
        EXPECT_EQ(e->Errno(), c.error);
        EXPECT_EQ(e->Kind(), c.kind);
        // A path with a NUL (a control character) is shown shell-quoted, whole.
        const std::string shown = c.error == EINVAL ? "'" + regular + "'$'\\000''tail'" : "\"" + c.path + "\"";
        EXPECT_EQ(e->what(), "Cannot open file " + shown + ". " + c.reason);
    }
}
#endif

// Every form of read error: the size's has no offset; a changed text names
// its line when it has one.
TEST(FileErrors, AReadErrorKeepsPathOffsetErrnoAndKind) {
    const struct {
        FileReadError error;
        std::string path;
        bool hasOffset;
        std::uint64_t offset;
        int errnum;
        ReadErrorKind kind;
        std::uint64_t line;
        std::string text;
    } cases[] = {
        {FileReadError("card.img", 0x123456789, EIO), "card.img", true, 0x123456789, EIO, ReadErrorKind::ReadFailed, 0,
         "Cannot read file \"card.img\" at offset 123456789. Input/output error"},
        {FileReadError::SizeFailed("/dev/sdz", EIO), "/dev/sdz", false, 0, EIO, ReadErrorKind::SizeFailed, 0,
         "Cannot read file \"/dev/sdz\". Input/output error"},
        {FileReadError::Shrank("log.bin", 0x80064), "log.bin", true, 0x80064, 0, ReadErrorKind::Shrank, 0,
         "Cannot read file \"log.bin\" at offset 00080064. The file ended before the range did; it may have shrunk "
         "during the calculation"},
        {FileReadError::Changed("rom.hex", 0x10, 7), "rom.hex", true, 0x10, 0, ReadErrorKind::Changed, 7,
         "Cannot read file \"rom.hex\" at offset 00000010. The file changed after the image was opened (line 7)"},
        {FileReadError::Changed("rom.hex", 0), "rom.hex", true, 0, 0, ReadErrorKind::Changed, 0,
         "Cannot read file \"rom.hex\" at offset 00000000. The file changed after the image was opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.Path(), c.path);
        EXPECT_EQ(c.error.HasOffset(), c.hasOffset);
        EXPECT_EQ(c.error.Offset(), c.offset);
        EXPECT_EQ(c.error.Errno(), c.errnum);
        EXPECT_EQ(c.error.Kind(), c.kind);
        EXPECT_EQ(c.error.Line(), c.line);
        EXPECT_EQ(c.error.what(), c.text);
    }
}

// Output names the kinds for programs to act on: each its own name, of any
// error class, lowercase-hyphenated.
TEST(FileErrors, KindNamesAreDistinctAndLowercaseHyphenated) {
    std::set<std::string_view> names;
    std::size_t kinds = 0;
    for (int k = 0; k <= static_cast<int>(OpenErrorKind::OpenFailed); ++k, ++kinds)
        names.insert(KindName(static_cast<OpenErrorKind>(k)));
    for (int k = 0; k <= static_cast<int>(ReadErrorKind::Changed); ++k, ++kinds)
        names.insert(KindName(static_cast<ReadErrorKind>(k)));
    for (int k = 0; k <= static_cast<int>(ImageErrorKind::SegmentSize); ++k, ++kinds)
        names.insert(KindName(static_cast<ImageErrorKind>(k)));
    EXPECT_EQ(names.size(), kinds);
    for (const std::string_view name : names)
        EXPECT_TRUE(std::regex_match(name.begin(), name.end(), std::regex("[a-z]+(-[a-z]+)*"))) << name;
}

#ifndef _WIN32 // descriptors checked with fcntl on /dev/null
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesOnceWhenItsLastOwnerGoes) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileDescriptor first(fd);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fd);
        FileDescriptor third;
        third = std::move(second);
        FileDescriptor& same = third; // moving onto itself keeps the descriptor
        third = std::move(same);
        EXPECT_EQ(third.get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));

    const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    {
        FileDescriptor owner(kept);
        EXPECT_EQ(owner.release(), kept);
    }
    EXPECT_TRUE(IsOpen(kept));
    // Assigning over a descriptor closes the one held before.
    {
        FileDescriptor owner(kept);
        owner = FileDescriptor();
        EXPECT_FALSE(IsOpen(kept));
    }
}
#endif

} // namespace
} // namespace vellomar
