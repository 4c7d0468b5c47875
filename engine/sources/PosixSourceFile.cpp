#include "vellomar/FileErrors.h"
#include "vellomar/SourceFile.h"
#include "sources/DescriptorStream.h"
#include "sources/PositionedFile.h"
#include "sources/FileDescriptor.h"
#include "sources/PseudoFileSystem.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vellomar {

namespace {

constexpr off_t kSequentialHintBytes = 1 << 20;

// A range this much in the page cache reads as fast from several places at
// once as from one, whatever the disk.
constexpr double kMostlyCached = 0.9;

// cachestat came with Linux 6.5, after these headers; its number is the
// same on every architecture. An older kernel answers ENOSYS.
#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

// The part of a file's range that is in the page cache, from 0 to 1; 0 when
// the kernel cannot tell. cachestat counts the cached pages in one call,
// whatever the size of the range.
double CachedFraction(int fd, std::uint64_t offset, std::uint64_t length) {
    struct {
        std::uint64_t Offset, Length;
    } range{offset, length};
    struct {
        std::uint64_t Cached, Dirty, Writeback, Evicted, RecentlyEvicted;
    } pages{};
    if (length == 0 || ::syscall(__NR_cachestat, fd, &range, &pages, 0) != 0) return 0;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t first = offset / page, last = (offset + length - 1) / page;
    return static_cast<double>(pages.Cached) / static_cast<double>(last - first + 1);
}

// What sysfs says of the disk behind a device number: the device's own
// queue, or for a partition its disk's, one folder up. Anything unknown
// (no sysfs, a network or virtual file system) counts as not rotating.
bool IsRotatingDisk(dev_t device) {
    const std::string folder = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
        std::ifstream flag(folder + queue);
        char value = 0;
        if (flag >> value) return value == '1';
    }
    return false;
}

// Owns one descriptor opened read-only; reads with pread from its own
// position, so no other user of the descriptor can move it under us.
class PosixSourceFile final : public PositionedFile {
public:
    PosixSourceFile(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    const std::string& Path() const override { return path_; }

    std::uint64_t Size() const override {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) throw FileReadError::SizeFailed(path_, errno);
        if (S_ISBLK(info.st_mode)) {
            std::uint64_t bytes = 0;
            if (::ioctl(fd_.get(), BLKGETSIZE64, &bytes) != 0) throw FileReadError::SizeFailed(path_, errno);
            return bytes;
        }
        return static_cast<std::uint64_t>(info.st_size);
    }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        // pread takes a signed offset; nothing exists at or beyond 2^63.
        if (buffer.empty() || offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
        for (;;) {
            const ssize_t got = ::pread(fd_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) throw FileReadError(path_, offset, errno);
        }
    }

    bool InPageCache(std::uint64_t offset, std::uint64_t length) const override {
        return CachedFraction(fd_.get(), offset, length) >= kMostlyCached;
    }

    bool OnRotatingDisk() const override {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) return false;
        return IsRotatingDisk(S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev);
    }

private:
    std::string path_;
    FileDescriptor fd_;
};

// Regular files and block devices are read; anything else is refused.
void RefuseUnlessReadable(const std::string& path, mode_t mode) {
    if (S_ISREG(mode) || S_ISBLK(mode)) return;
    if (S_ISDIR(mode)) throw FileOpenError(path, EISDIR);
    throw FileOpenError::NotRegular(path);
}

} // namespace

std::unique_ptr<SourceFile> OpenSourceFile(const std::string& path) {
    // The system reads a path up to its first NUL, so such a path would open
    // some other file than the one named.
    if (path.find('\0') != std::string::npos) throw FileOpenError(path, EINVAL);

    // Opening a special file can act on it (a FIFO's waiting writer is
    // released, a watchdog device arms, a tape rewinds when closed), so the
    // type is checked before the open. It is checked again on the descriptor,
    // in case the path was replaced in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw FileOpenError(path, errno);
    RefuseUnlessReadable(path, info.st_mode);

    // O_NONBLOCK keeps a FIFO that took the path's place from stalling the
    // open; regular files and block devices ignore the flag for reads.
    // O_NOCTTY keeps a terminal device from becoming ours.
    // From here on the descriptor closes itself on every way out but the
    // one that hands it to the source.
    FileDescriptor fd;
    do {
        fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    } while (!fd && errno == EINTR);
    if (!fd) throw FileOpenError(path, errno);

    if (::fstat(fd.get(), &info) != 0) throw FileOpenError(path, errno);
    RefuseUnlessReadable(path, info.st_mode);
    // The kernel's pseudo-files (procfs, sysfs, debugfs, ...) make their
    // bytes as they are read, and their size says nothing of how many: 0 for
    // most, a page for sysfs. Known by the file system they lie on, they are
    // read as a stream to their end, as standard input is.
    if (S_ISREG(info.st_mode) && OnPseudoFileSystem(fd.get()))
        return std::make_unique<DescriptorStream>(std::move(fd), path);
    // Elsewhere too, a regular file whose size reads 0 may still hold bytes
    // (a FUSE file system's, or one of the above seen through a bind or an
    // overlay). One byte read at the start tells; such a file, or one that
    // fails that read, is read as a stream too rather than summed as empty.
    // The read leaves the descriptor's own offset at the start.
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
        std::byte probe;
        ssize_t got;
        do {
            got = ::pread(fd.get(), &probe, 1, 0);
        } while (got < 0 && errno == EINTR);
        if (got != 0) return std::make_unique<DescriptorStream>(std::move(fd), path);
    }
    // A larger read-ahead pays for a long read from a disk; for a small file
    // the default covers it, and the call would only cost a system call.
    if (!S_ISREG(info.st_mode) || info.st_size >= kSequentialHintBytes)
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<PosixSourceFile>(path, std::move(fd));
}

} // namespace vellomar
