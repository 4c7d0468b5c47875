#include "sources/PositionedRead.h"
#include "sources/WindowsFiles.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

namespace vellomar {

// On the handle behind the C runtime's descriptor, at an OVERLAPPED offset;
// the descriptor's own position is not used.
ssize_t PositionedRead(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return static_cast<ssize_t>(ReadFileAt(handle, buffer, size, offset));
}

} // namespace vellomar
