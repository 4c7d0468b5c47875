#include "vellomar/FileErrors.h"
#include "vellomar/SourceFile.h"
#include "sources/DescriptorStream.h"
#include "sources/PositionedFile.h"
#include "sources/WindowsFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <windows.h>
#include <winioctl.h>

namespace vellomar {

namespace {

// Whether the disk holding the file pays for seeks (a rotating one): asked
// of the volume's device with IOCTL_STORAGE_QUERY_PROPERTY. Anything that
// cannot be asked (a network share, a volume spanning disks, a system that
// does not answer) counts as not rotating.
bool SeeksCost(HANDLE file) {
    wchar_t path[MAX_PATH + 1], volume[MAX_PATH + 1];
    const DWORD length = ::GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length > MAX_PATH || !::GetVolumePathNameW(path, volume, MAX_PATH)) return false;
    // \\?\C:\ or C:\ is the volume whose device is \\.\C:.
    std::wstring root = volume;
    if (root.starts_with(L"\\\\?\\")) root.erase(0, 4);
    if (root.size() < 2 || root[1] != L':') return false;
    const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
    Handle disk(::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!disk) return false;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR answer{};
    DWORD got = 0;
    return ::DeviceIoControl(disk.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &answer, sizeof answer,
                             &got, nullptr) &&
           got >= sizeof answer && answer.IncursSeekPenalty;
}

// Reads with an OVERLAPPED offset on each call, which leaves no shared
// position for another thread to move: every read says where it reads.
class WindowsSourceFile final : public PositionedFile {
public:
    WindowsSourceFile(std::string path, Handle handle) : path_(std::move(path)), handle_(std::move(handle)) {}

    const std::string& Path() const override { return path_; }

    std::uint64_t Size() const override {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle_.get(), &size))
            throw FileReadError::SizeFailed(path_, ErrnoFromWindows(::GetLastError()));
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        if (buffer.empty() || offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
        const long long got = ReadFileAt(handle_.get(), buffer.data(), buffer.size(), offset);
        if (got < 0) throw FileReadError(path_, offset, errno);
        return static_cast<std::size_t>(got);
    }

    bool OnRotatingDisk() const override { return SeeksCost(handle_.get()); }

    // What of a file is cached Windows does not tell: InPageCache stays
    // "unknown" (false), which only matters on a rotating disk.

private:
    std::string path_;
    Handle handle_;
};

} // namespace

std::unique_ptr<SourceFile> OpenSourceFile(const std::string& path) {
    const std::optional<std::wstring> wide = WideFilePath(path);
    if (!wide) throw FileOpenError(path, EINVAL);

    // A folder is refused by name, as on other systems; CreateFileW would
    // only say "access denied".
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw FileOpenError(path, EISDIR);

    // Every sharing mode: a file open here never stops the program that
    // writes, renames or deletes it (the build that made it).
    Handle handle(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        throw FileOpenError(path, ErrnoFromWindows(error));
    }
    // Devices (NUL, CON, COM1), pipes and sockets are refused before any
    // read; only a file on a disk is summed.
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) throw FileOpenError::NotRegular(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw FileOpenError(path, EISDIR);

    // A file whose size reads 0 may still hold bytes: a Linux pseudo-file
    // (/proc, /sys) reached through a network redirector or wine makes its
    // bytes as they are read. One byte read at the start tells; such a file,
    // or one that fails that read, is read as a stream to its end, as
    // standard input is, rather than summed as empty. The read moves the
    // handle's own position, which goes back to the start for the stream.
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle.get(), &size) && size.QuadPart == 0) {
        std::byte probe;
        if (ReadFileAt(handle.get(), &probe, 1, 0) != 0) {
            const LARGE_INTEGER zero{};
            if (!::SetFilePointerEx(handle.get(), zero, nullptr, FILE_BEGIN))
                throw FileReadError(path, 0, ErrnoFromWindows(::GetLastError()));
            FileDescriptor fd(DescriptorOf(std::move(handle), _O_RDONLY | _O_BINARY));
            if (!fd) throw FileOpenError(path, EMFILE);
            return std::make_unique<DescriptorStream>(std::move(fd), path);
        }
    }
    return std::make_unique<WindowsSourceFile>(path, std::move(handle));
}

} // namespace vellomar
