#include "store/TempFile.h"

#include "sources/WindowsFiles.h"
#include "vellomar/FileErrors.h"
#include "vellomar/MessageName.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <windows.h>

namespace vellomar {

namespace {

std::string Reason(unsigned long error) { return SystemErrorText(ErrnoFromWindows(error)); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Writes to the temporary file; every failure names the destination, the
// file the user asked for. What it copies from the input goes through
// ByteSink's own reads and writes: Windows has no copy between two open
// files that skips this process.
class FileSink : public ByteSink {
public:
    FileSink(int fd, std::string destination) : fd_(fd), destination_(std::move(destination)) {}

    void Write(std::span<const std::byte> bytes) override {
        while (!bytes.empty()) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD put = 0;
            if (!::WriteFile(HandleOf(fd_), bytes.data(), want, &put, nullptr)) Fail(::GetLastError());
            if (put == 0) Fail(ERROR_DISK_FULL);
            bytes = bytes.subspan(put);
        }
    }

private:
    [[noreturn]] void Fail(unsigned long error) const {
        throw StoreError(MessageName(destination_) + ": cannot write the patched copy: " + Reason(error));
    }

    int fd_;
    std::string destination_;
};

// Six letters and digits, different on every call.
std::string RandomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 random{std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount64()};
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

// The handle behind a name, opened only to learn its identity.
Handle OpenToIdentify(const std::string& path) {
    const std::optional<std::wstring> wide = WideFilePath(path);
    if (!wide) return Handle();
    return Handle(::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace

// Windows has no FIFOs or sockets among its names; what is refused here is
// an empty name, a folder, a device (NUL, CON, COM1: no disk file when
// opened), a link that leads nowhere, and a name in a folder that is not
// there.
void CheckDestination(const std::string& destination) {
    const auto refuse = [&](const std::string& why) {
        throw StoreError(MessageName(destination) + ": cannot write the patched copy there: " + why);
    };
    if (destination.empty()) throw StoreError("cannot write the patched copy: an empty name names no file");
    if (destination.back() == '/' || destination.back() == '\\')
        refuse("the name ends in a separator, as a folder's does");
    const std::optional<std::wstring> wide = WideFilePath(destination);
    if (!wide) refuse(SystemErrorText(EINVAL));
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    const Handle handle = OpenToIdentify(destination);
    if (handle) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(handle.get()) != FILE_TYPE_DISK) refuse("it is a device, not a file");
        if (::GetFileInformationByHandle(handle.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            refuse(SystemErrorText(EISDIR));
        return;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        refuse("it is a symbolic link to nothing");
    if (attributes != INVALID_FILE_ATTRIBUTES) return; // there, but not to be opened now: the rename will tell
    const std::string folder = FolderOf(destination);
    const std::optional<std::wstring> wideFolder = WideFilePath(folder);
    const DWORD folderAttributes = wideFolder ? ::GetFileAttributesW(wideFolder->c_str()) : INVALID_FILE_ATTRIBUTES;
    const auto refuseFolder = [&](const std::string& why) {
        throw StoreError(MessageName(destination) + ": cannot make the patched copy in " + MessageName(folder) + ": " +
                         why);
    };
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) refuseFolder(Reason(::GetLastError()));
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) refuseFolder(SystemErrorText(ENOTDIR));
}

// Windows resolves the links on the way when it opens a name; a rename
// replaces the name itself, which for the files this writes (images made by
// a build) is the file.
std::string ResolvedDestination(const std::string& destination) { return destination; }

std::string FolderOf(const std::string& destination) {
    // What comes before the last separator, either kind (or a drive's
    // "C:"); a bare name lies in the current folder.
    std::size_t cut = destination.find_last_of("/\\");
    if (cut == std::string::npos && destination.size() >= 2 && destination[1] == ':') cut = 1;
    const std::string prefix = cut == std::string::npos ? "" : destination.substr(0, cut + 1);
    return prefix.empty() ? "." : prefix.size() > 1 && prefix.back() != ':' ? prefix.substr(0, cut) : prefix;
}

std::uint64_t FreeBytes(const std::string& folder) {
    const std::optional<std::wstring> wide = WideFilePath(folder);
    ULARGE_INTEGER available{};
    if (!wide || !::GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr)) return UINT64_MAX;
    return available.QuadPart;
}

// The volume and the file's index on it name a file the way a device and an
// inode do elsewhere.
bool IsSameFile(const std::string& a, const std::string& b) {
    const Handle first = OpenToIdentify(a), second = OpenToIdentify(b);
    BY_HANDLE_FILE_INFORMATION one{}, two{};
    return first && second && ::GetFileInformationByHandle(first.get(), &one) &&
           ::GetFileInformationByHandle(second.get(), &two) && one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
           one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

FileDescriptor OpenForCopy(const std::string& path) {
    const std::optional<std::wstring> wide = WideFilePath(path);
    if (!wide) throw FileOpenError(path, EINVAL);
    Handle handle(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) throw FileOpenError(path, ErrnoFromWindows(::GetLastError()));
    FileDescriptor fd(DescriptorOf(std::move(handle), _O_RDONLY | _O_BINARY));
    if (!fd) throw FileOpenError(path, EMFILE);
    return fd;
}

TempFile::TempFile(std::string destination, std::string shown)
    : destination_(std::move(destination)), shown_(std::move(shown)) {
    // The folder is what comes before the last separator, either kind (or
    // a drive's "C:"); a bare name lies in the current folder.
    std::size_t cut = destination_.find_last_of("/\\");
    if (cut == std::string::npos && destination_.size() >= 2 && destination_[1] == ':') cut = 1;
    const std::string prefix = cut == std::string::npos ? "" : destination_.substr(0, cut + 1);
    const std::string name = destination_.substr(prefix.size());
    folder_ = FolderOf(destination_);

    for (int attempt = 0;; ++attempt) {
        std::string path = prefix + "." + name + "." + RandomSuffix();
        const std::optional<std::wstring> wide = WideFilePath(path);
        if (!wide)
            throw StoreError(MessageName(shown_) + ": cannot make the patched copy in " + MessageName(folder_) +
                             ": " + SystemErrorText(EINVAL));
        // Shared for reading, so the check after the flush may open it.
        Handle handle(::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
        if (!handle) {
            const DWORD error = ::GetLastError();
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
            throw StoreError(MessageName(shown_) + ": cannot make the patched copy in " + MessageName(folder_) +
                             ": " + Reason(error));
        }
        fd_ = DescriptorOf(std::move(handle), _O_RDWR | _O_BINARY);
        if (fd_ < 0) {
            ::DeleteFileW(wide->c_str());
            throw StoreError(MessageName(shown_) + ": cannot make the patched copy in " + MessageName(folder_) +
                             ": " + SystemErrorText(EMFILE));
        }
        path_ = std::move(path);
        return;
    }
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::_close(fd_);
    if (!placed_)
        if (const std::optional<std::wstring> wide = WideFilePath(path_)) ::DeleteFileW(wide->c_str());
}

std::unique_ptr<ByteSink> TempFile::Sink() const { return std::make_unique<FileSink>(fd_, shown_); }

// A file written anew on Windows takes the permissions its folder hands
// down; the replaced file's read-only flag is not carried over, since the
// rename refuses to replace such a file in the first place.
void TempFile::TakeModeOf(const std::string&) {}

void TempFile::FlushAndClose() {
    if (!::FlushFileBuffers(HandleOf(fd_)))
        throw StoreError(MessageName(shown_) + ": cannot write the patched copy: " + Reason(::GetLastError()));
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0)
        throw StoreError(MessageName(shown_) + ": cannot write the patched copy: " + SystemErrorText(errno));
}

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk: what
// the folder's flush does on other systems. A read-only destination is
// refused here, as Windows refuses to replace one (and wine would not).
void TempFile::RenameIntoPlace() {
    const std::optional<std::wstring> from = WideFilePath(path_), to = WideFilePath(destination_);
    if (!from || !to)
        throw StoreError(MessageName(shown_) +
                         ": cannot put the patched copy in place: " + SystemErrorText(EINVAL));
    const DWORD attributes = ::GetFileAttributesW(to->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw StoreError(MessageName(shown_) +
                         ": cannot put the patched copy in place: " + Reason(ERROR_ACCESS_DENIED));
    if (!::MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw StoreError(MessageName(shown_) +
                         ": cannot put the patched copy in place: " + Reason(::GetLastError()));
    placed_ = true;
}

} // namespace vellomar
