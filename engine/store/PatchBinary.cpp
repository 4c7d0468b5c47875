/*
 * Sends the patched copy to the sink in one forward pass: bytes before the field, fill if needed,
 * the field, then the remaining bytes.
 */
#include "store/PatchBinary.h"

#include <algorithm>
#include <vector>

namespace vellomar {

void PatchBinary(int fd, const std::string& path, std::uint64_t size, std::uint64_t address,
                 std::span<const std::byte> field, std::byte fill, ByteSink& sink) {
    sink.Copy(fd, path, 0, std::min(size, address));
    if (address > size) {
        // The buffer holds at most 1 MiB and is written repeatedly, however wide the gap.
        const std::vector<std::byte> gap(std::min<std::uint64_t>(address - size, 1 << 20), fill);
        for (std::uint64_t left = address - size; left > 0;) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, gap.size()));
            sink.Write({gap.data(), part});
            left -= part;
        }
    }
    sink.Write(field);
    const std::uint64_t after = address + field.size();
    if (after < size) sink.Copy(fd, path, after, size - after);
}

} // namespace vellomar
