#include "store/TempFile.h"

#include "sources/PseudoFileSystem.h"
#include "vellomar/FileErrors.h"
#include "vellomar/MessageName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vellomar {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The temporary files that SIGINT, SIGTERM or SIGHUP must not leave behind
// (a copy may be as large as the input, and the store may take long enough
// to be stopped). Each file takes a slot from when it is made until it is
// renamed or removed; the handlers stand in for those signals' dispositions
// only while some slot is taken, and the handler does only what is safe in
// one: it removes every file in a slot, puts back the disposition it stood
// in for and raises the signal again, so that the process ends as it would
// have without a store (or the handler that was there runs). A signal that
// was ignored stays ignored. SIGKILL cannot be caught: a file it leaves is
// ".<name>.XXXXXX" beside the destination.
struct CleanupSlot {
    std::atomic<int> State{0}; // SignalCleanup's kFree, kTaken or kLive
    char Path[PATH_MAX];
};

class SignalCleanup {
public:
    // Takes a slot for a file about to be made, the handlers set with the
    // first one; -1 when all are taken (the file is then not removed by a
    // signal). Release must follow either way.
    static int Take() {
        std::lock_guard lock(lock_);
        if (users_++ == 0) Install();
        for (int i = 0; i < kSlots; ++i) {
            int expected = kFree;
            if (slots_[i].State.compare_exchange_strong(expected, kTaken)) return i;
        }
        return -1;
    }

    // The file made in the slot: from now on a signal removes it. Relative
    // names are made absolute, so that they hold wherever the process is.
    static void Publish(int slot, const std::string& path) {
        if (slot < 0) return;
        std::string absolute = path;
        if (!path.starts_with('/')) {
            char folder[PATH_MAX];
            if (::getcwd(folder, sizeof folder)) absolute = std::string(folder) + "/" + path;
        }
        if (absolute.size() >= sizeof slots_[slot].Path) return;
        std::memcpy(slots_[slot].Path, absolute.c_str(), absolute.size() + 1);
        slots_[slot].State.store(kLive, std::memory_order_release);
    }

    // The file was renamed or removed (or never made): the slot is free,
    // and with the last one the dispositions are what they were.
    static void Release(int slot) {
        if (slot >= 0) slots_[slot].State.store(kFree, std::memory_order_release);
        std::lock_guard lock(lock_);
        if (--users_ == 0) Uninstall();
    }

    // The three signals, blocked in this thread while a file is made and
    // published, so that none comes between.
    static sigset_t Caught() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kSignals) sigaddset(&set, signal);
        return set;
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static constexpr int kSlots = 32;
    enum : int { kFree, kTaken, kLive };
    static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

    static void Handle(int signal) {
        const int saved = errno;
        for (CleanupSlot& slot : slots_)
            if (slot.State.load(std::memory_order_acquire) == kLive) ::unlink(slot.Path);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (kSignals[i] == signal) ::sigaction(signal, &previous_[i], nullptr);
        // Blocked until the handler returns, then delivered as before.
        ::raise(signal);
        errno = saved;
    }

    static void Install() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            replaced_[i] = false;
            struct sigaction current {};
            if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
            if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
            previous_[i] = current;
            struct sigaction mine {};
            mine.sa_handler = Handle;
            mine.sa_mask = Caught();
            mine.sa_flags = SA_RESTART;
            replaced_[i] = ::sigaction(kSignals[i], &mine, nullptr) == 0;
        }
    }

    static void Uninstall() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction current {};
            // Put back only what is still ours: a handler set meanwhile stays.
            if (replaced_[i] && ::sigaction(kSignals[i], nullptr, &current) == 0 &&
                !(current.sa_flags & SA_SIGINFO) && current.sa_handler == Handle)
                ::sigaction(kSignals[i], &previous_[i], nullptr);
            replaced_[i] = false;
        }
    }

    static inline CleanupSlot slots_[kSlots];
    static inline struct sigaction previous_[std::size(kSignals)];
    static inline bool replaced_[std::size(kSignals)];
    static inline std::mutex lock_;
    static inline int users_ = 0;
};

// Writes to the temporary file; every failure names the destination, the
// file the user asked for.
class FileSink : public ByteSink {
public:
    FileSink(int fd, std::string destination) : fd_(fd), destination_(std::move(destination)) {}

    void Write(std::span<const std::byte> bytes) override {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) Fail(put < 0 ? errno : ENOSPC);
            bytes = bytes.subspan(static_cast<std::size_t>(put));
        }
    }

    // In the kernel where it can (no copy through this process, and on
    // file systems that share extents, no copy at all); by reading and
    // writing where it cannot.
    void Copy(int fd, const std::string& path, std::uint64_t offset, std::uint64_t length) override {
        while (length > 0 && kernelCopy_) {
            auto from = static_cast<off_t>(offset);
            const ssize_t put = ::copy_file_range(fd, &from, fd_, nullptr, length, 0);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy_ = false;
                break;
            }
            if (put < 0 && (errno == EIO)) throw FileReadError(path, offset, errno);
            if (put < 0) Fail(errno);
            if (put == 0) throw FileReadError::Shrank(path, offset);
            offset += static_cast<std::uint64_t>(put);
            length -= static_cast<std::uint64_t>(put);
        }
        if (length > 0) ByteSink::Copy(fd, path, offset, length);
    }

private:
    [[noreturn]] void Fail(int error) const {
        throw StoreError(MessageName(destination_) + ": cannot write the patched copy: " + Reason(error));
    }

    int fd_;
    std::string destination_;
    bool kernelCopy_ = true;
};

} // namespace

void CheckDestination(const std::string& destination) {
    // Every refusal names the destination as given and says what it is.
    const auto refuse = [&](const std::string& why) {
        throw StoreError(MessageName(destination) + ": cannot write the patched copy there: " + why);
    };
    if (destination.empty()) throw StoreError("cannot write the patched copy: an empty name names no file");
    // The system reads a name up to its first NUL: another file than the one named.
    if (destination.find('\0') != std::string::npos) refuse(Reason(EINVAL));
    if (destination.back() == '/') refuse("the name ends in a separator, as a folder's does");

    // The links are followed one by one, as the rename's resolution will
    // follow them, so that each can be judged where it lies.
    std::string current = destination;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ELOOP) refuse("it is a loop of symbolic links");
            if (links > 0) refuse("it is a symbolic link to nothing (" + MessageName(current) + ": " + Reason(error) + ")");
            if (error != ENOENT && error != ENOTDIR) refuse(Reason(error));
            // A new name: its folder must be there, and a folder of files
            // on a disk.
            const std::string folder = FolderOf(destination);
            const auto refuseFolder = [&](const std::string& why) {
                throw StoreError(MessageName(destination) + ": cannot make the patched copy in " + MessageName(folder) +
                                 ": " + why);
            };
            struct stat folderInfo {};
            if (::stat(folder.c_str(), &folderInfo) != 0) refuseFolder(Reason(errno));
            if (!S_ISDIR(folderInfo.st_mode)) refuseFolder(Reason(ENOTDIR));
            if (OnPseudoFileSystem(folder.c_str())) refuseFolder("it holds the kernel's pseudo-files, not files on a disk");
            return;
        }
        if (S_ISLNK(info.st_mode)) {
            // The system follows 40 links in one name; so many here is a loop.
            if (links == 40) refuse("it is a loop of symbolic links");
            // A link in /proc (/proc/self/fd/1, which /dev/stdout leads
            // to) stands for an open file of a process, such as the shell's
            // redirection target: not a file to put a copy in place of.
            if (OnPseudoFileSystem(FolderOf(current).c_str()))
                refuse(links == 0 ? std::string("it is a process's open file, not a file")
                                  : "it leads to a process's open file, " + MessageName(current) + ", not to a file");
            std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
            const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
            if (length < 0) refuse(Reason(errno));
            target.resize(static_cast<std::size_t>(length));
            // A relative target is read from the link's own folder.
            const std::size_t slash = current.rfind('/');
            current = target.starts_with('/') || slash == std::string::npos ? target
                                                                             : current.substr(0, slash + 1) + target;
            continue;
        }
        // A folder keeps the system's own words: what a rename over it says.
        if (S_ISDIR(info.st_mode)) refuse(links > 0 ? "it is a symbolic link to a folder" : Reason(EISDIR));
        const std::string it = links > 0 ? "it is a symbolic link to " : "it is ";
        if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) refuse(it + "a device, not a file");
        if (S_ISFIFO(info.st_mode)) refuse(it + "a FIFO, not a file");
        if (S_ISSOCK(info.st_mode)) refuse(it + "a socket, not a file");
        if (!S_ISREG(info.st_mode)) refuse(it + "no regular file");
        if (OnPseudoFileSystem(current.c_str())) refuse(it + "one of the kernel's pseudo-files, not a file on a disk");
        return;
    }
}

std::string ResolvedDestination(const std::string& destination) {
    char resolved[PATH_MAX];
    if (::realpath(destination.c_str(), resolved)) return resolved;
    return destination; // not there yet: a new file
}

std::string FolderOf(const std::string& destination) {
    const std::size_t slash = destination.rfind('/');
    return slash == std::string::npos ? "." : destination.substr(0, slash == 0 ? 1 : slash);
}

std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return UINT64_MAX;
    const std::uint64_t blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    const std::uint64_t size = info.f_frsize ? info.f_frsize : info.f_bsize;
    return blocks > UINT64_MAX / std::max<std::uint64_t>(size, 1) ? UINT64_MAX : blocks * size;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FileDescriptor OpenForCopy(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw FileOpenError(path, errno);
    return fd;
}

TempFile::TempFile(std::string destination, std::string shown)
    : destination_(std::move(destination)), shown_(std::move(shown)) {
    const std::size_t slash = destination_.rfind('/');
    folder_ = FolderOf(destination_);
    const std::string name = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    std::string pattern = folder_ + "/." + name + ".XXXXXX";
    slot_ = SignalCleanup::Take();
    const sigset_t caught = SignalCleanup::Caught();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &caught, &before);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    const int error = errno;
    if (fd_ >= 0) SignalCleanup::Publish(slot_, pattern);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd_ < 0) {
        SignalCleanup::Release(slot_);
        throw StoreError(MessageName(shown_) + ": cannot make the patched copy in " + MessageName(folder_) +
                         ": " + Reason(error));
    }
    path_ = std::move(pattern);
    guarded_ = true;
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlink(path_.c_str());
    if (guarded_) SignalCleanup::Release(slot_);
}

std::unique_ptr<ByteSink> TempFile::Sink() const { return std::make_unique<FileSink>(fd_, shown_); }

void TempFile::TakeModeOf(const std::string& replaced) {
    struct stat st {};
    mode_t mode = 0;
    if (::stat(replaced.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // Only root may give a file away; for anyone else the copy stays
        // theirs, as a file they wrote anew would.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) mode &= 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0)
        throw StoreError(MessageName(shown_) + ": cannot set the copy's mode: " + Reason(errno));
}

void TempFile::FlushAndClose() {
    if (::fsync(fd_) != 0)
        throw StoreError(MessageName(shown_) + ": cannot write the patched copy: " + Reason(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw StoreError(MessageName(shown_) + ": cannot write the patched copy: " + Reason(errno));
}

void TempFile::RenameIntoPlace() {
    // Checked when the store began; looked at again here, the moment before
    // a rename would take its place.
    struct stat info {};
    if (::lstat(destination_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw StoreError(MessageName(shown_) + ": is no longer a regular file; nothing was replaced");
    if (::rename(path_.c_str(), destination_.c_str()) != 0)
        throw StoreError(MessageName(shown_) + ": cannot put the patched copy in place: " + Reason(errno));
    placed_ = true;
    SignalCleanup::Release(slot_);
    guarded_ = false;
    // The data is on the disk already; this makes the new name stick too.
    // A folder that cannot be flushed (some file systems refuse) leaves the
    // file in place all the same, so it is not a failure.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace vellomar
