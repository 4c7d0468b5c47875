#include "vellomar/StoreValue.h"

#include "sources/PositionedRead.h"
#include "vellomar/FileErrors.h"

#include <cerrno>

namespace vellomar {

unsigned StoredSize(const Algorithm& algorithm, UnitWidth addWidth) {
    if (IsAdditive(algorithm)) return static_cast<unsigned>(addWidth);
    return static_cast<unsigned>(ValueDigits(algorithm) + 1) / 2;
}

std::vector<std::byte> StoredBytes(std::uint64_t value, unsigned size, ByteOrder order) {
    std::vector<std::byte> bytes(size);
    for (unsigned i = 0; i < size; ++i) {
        const auto byte = static_cast<std::byte>(value >> (8 * i));
        bytes[order == ByteOrder::Little ? i : size - 1 - i] = byte;
    }
    return bytes;
}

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
