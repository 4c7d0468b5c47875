#pragma once

// pread on a descriptor, on every system: up to `size` bytes of the file
// `fd` at `offset`, leaving its position alone. The count read (0 at the
// end), or -1 with errno set.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace vellomar {

#ifdef _WIN32
ssize_t PositionedRead(int fd, void* buffer, std::size_t size, std::uint64_t offset);
#else
inline ssize_t PositionedRead(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}
#endif

} // namespace vellomar
