/*
 * Bridges UTF-8 paths, Windows handles and Windows error codes to the forms the rest of the engine
 * uses. A path is converted and, if long, prefixed before it is opened; the resulting handle is
 * then read at explicit offsets or handed over to a C runtime descriptor. Failed reads leave a
 * translated code in errno.
 */
#include "sources/WindowsFiles.h"

#include <cerrno>
#include <cstdint>
#include <io.h>
#include <windows.h>

namespace vellomar {

std::optional<std::wstring> WideFromUtf8(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. The strict flag makes malformed UTF-8 fail
    // here instead of turning into replacement characters that would name another file.
    const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wide <= 0) return std::nullopt;
    std::wstring result(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, result.data(), wide);
    return result;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int narrow = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(narrow > 0 ? narrow : 0), '\0');
    if (narrow > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), narrow, nullptr, nullptr);
    return result;
}

std::optional<std::wstring> WideFilePath(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::optional<std::wstring> wide = WideFromUtf8(path);
    // MAX_PATH - 12 is 248: a path of 247 characters passes unchanged, one of 248 gets the prefix.
    // A path already prefixed is not prefixed twice.
    if (!wide || wide->size() < MAX_PATH - 12 || wide->starts_with(L"\\\\?\\")) return wide;
    // The prefix turns off the system's own clean-up of the name, so the
    // name is made whole first: absolute, with backslashes, no "." or "..".
    const DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD got = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
    // The measured size counts the closing NUL, while a successful second call returns the length
    // without it. A result not below size means the full name no longer fits, so the path is used
    // as given.
    if (got == 0 || got >= size) return wide;
    full.resize(got);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    return L"\\\\?\\" + full;
}

Handle::~Handle() {
    if (*this) ::CloseHandle(handle_);
}

// Both values mean empty: CreateFileW reports failure with INVALID_HANDLE_VALUE, while release()
// leaves null.
Handle::operator bool() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

void* Handle::release() noexcept { return std::exchange(handle_, nullptr); }

int DescriptorOf(Handle handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
    // The descriptor now owns the handle, so it is released to avoid a second close; on failure
    // the parameter's destructor closes it.
    if (fd >= 0) handle.release();
    return fd;
}

int ErrnoFromWindows(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    default: return EIO;
    }
}

long long ReadFileAt(void* handle, void* buffer, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // The count is a DWORD, so without the cap a 4 GiB request would become 0 and look like the
    // file's end.
    const auto want = static_cast<DWORD>(size < (std::size_t{1} << 30) ? size : std::size_t{1} << 30);
    DWORD got = 0;
    if (::ReadFile(handle, buffer, want, &got, &at)) return got;
    const DWORD error = ::GetLastError();
    // With an OVERLAPPED offset, a read starting at the end can fail with this code; callers
    // expect a count of 0.
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoFromWindows(error);
    return -1;
}

} // namespace vellomar
