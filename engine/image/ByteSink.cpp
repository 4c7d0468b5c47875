#include "vellomar/ByteSink.h"

#include "sources/PositionedRead.h"
#include "vellomar/FileErrors.h"

#include <cerrno>

namespace vellomar {

void ByteSink::Copy(int fd, const std::string& path, std::uint64_t offset, std::uint64_t length) {
    std::byte buffer[64 * 1024];
    while (length > 0) {
        const std::size_t want = length < sizeof buffer ? static_cast<std::size_t>(length) : sizeof buffer;
        const ssize_t got = PositionedRead(fd, buffer, want, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FileReadError(path, offset, errno);
        if (got == 0) throw FileReadError::Shrank(path, offset);
        Write({buffer, static_cast<std::size_t>(got)});
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
}

} // namespace vellomar
