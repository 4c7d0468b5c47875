/*
 * Presents a byte vector as a source in which the vector begins at offset base_ and everything
 * before it reads as the fill byte.
 */
#include "vellomar/BufferSource.h"

#include <algorithm>
#include <cstring>

namespace vellomar {

BufferSource::BufferSource(std::shared_ptr<const std::vector<std::byte>> bytes, std::uint64_t base, std::byte fill,
                           std::string path)
    : bytes_(std::move(bytes)), base_(base), fill_(fill), path_(std::move(path)) {}

std::size_t BufferSource::Read(std::span<std::byte> buffer) {
    const std::size_t got = ReadAt(position_, buffer);
    position_ += got;
    return got;
}

std::size_t BufferSource::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    const std::uint64_t size = Size();
    // Also keeps size - offset below from wrapping.
    if (offset >= size) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    std::size_t done = 0;
    if (offset < base_) {
        // With base_ 100, a 16-byte read at 90 takes 10 fill bytes, then 6 from the vector's index
        // 90 + 10 - 100 = 0.
        done = static_cast<std::size_t>(std::min<std::uint64_t>(want, base_ - offset));
        std::fill_n(buffer.begin(), done, fill_);
    }
    if (done < want) std::memcpy(buffer.data() + done, bytes_->data() + (offset + done - base_), want - done);
    return want;
}

} // namespace vellomar
