#include "sources/PositionedRead.h"
#include "sources/WindowsFiles.h"

#include <algorithm>
#include <cerrno>
#include <io.h>
#include <windows.h>

namespace vellomar {

// ReadFile with the offset in an OVERLAPPED, on the handle behind the C
// runtime's descriptor; the descriptor's own position is not used.
ssize_t PositionedRead(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, &at))
        return static_cast<ssize_t>(got);
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoFromWindows(error);
    return -1;
}

} // namespace vellomar
