/*
 * Sizes a checksum for storage and lays its value out in that many bytes, in either order.
 */
#include "vellomar/StoreValue.h"

namespace vellomar {

unsigned StoredSize(const Algorithm& algorithm, UnitWidth addWidth) {
    if (IsAdditive(algorithm)) return static_cast<unsigned>(addWidth);
    // Rounds up to whole bytes: 3 digits take 2.
    return static_cast<unsigned>(ValueDigits(algorithm) + 1) / 2;
}

std::vector<std::byte> StoredBytes(std::uint64_t value, unsigned size, ByteOrder order) {
    std::vector<std::byte> bytes(size);
    for (unsigned i = 0; i < size; ++i) {
        // Takes the lowest byte first; size must not exceed 8, as shifting by 64 is undefined.
        const auto byte = static_cast<std::byte>(value >> (8 * i));
        bytes[order == ByteOrder::Little ? i : size - 1 - i] = byte;
    }
    return bytes;
}

} // namespace vellomar
