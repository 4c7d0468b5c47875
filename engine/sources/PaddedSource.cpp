/*
 * Extends a source with fill bytes up to end_, leaving longer data whole. Sequential reads carry
 * position_ and padding_ from call to call, while ReadAt works out the split between data and fill
 * from its offset alone. A file's data length is fixed at construction; a stream's end shows only
 * when a read comes back empty.
 */
#include "vellomar/PaddedSource.h"

#include <algorithm>

namespace vellomar {

PaddedSource::PaddedSource(SourceFile& data, std::uint64_t end, std::byte fill)
    : data_(data), end_(end), fill_(fill), dataEnd_(data.IsStream() ? 0 : data.Size()) {}

std::uint64_t PaddedSource::Size() const { return std::max(dataEnd_, end_); }

void PaddedSource::SetPosition(std::uint64_t offset) {
    data_.SetPosition(offset);
    position_ = offset;
    // The new position may lie in the data again.
    padding_ = false;
}

std::size_t PaddedSource::Pad(std::uint64_t offset, std::span<std::byte> buffer) const {
    // Also keeps the unsigned subtraction below from wrapping.
    if (offset >= end_) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end_ - offset));
    std::fill_n(buffer.begin(), count, fill_);
    return count;
}

std::size_t PaddedSource::Read(std::span<std::byte> buffer) {
    std::size_t got = 0;
    if (!padding_) {
        // Past the data's end a read would give nothing; short of it, a read
        // that gives nothing means the file shrank, which is reported as is.
        const bool beyond = !data_.IsStream() && position_ >= dataEnd_;
        if (!beyond) {
            std::span<std::byte> within = buffer;
            if (!data_.IsStream()) within = buffer.first(std::min<std::uint64_t>(buffer.size(), dataEnd_ - position_));
            got = data_.Read(within);
            if (got == 0 && !data_.IsStream()) return 0;
        }
        // A drained 10-byte stream with end_ 16 arrives with position_ 10, so Pad gives 6.
        padding_ = got == 0;
    }
    if (padding_) got = Pad(position_, buffer);
    position_ += got;
    return got;
}

std::size_t PaddedSource::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t got = 0;
    if (offset < dataEnd_) {
        const std::size_t within = std::min<std::uint64_t>(buffer.size(), dataEnd_ - offset);
        got = data_.ReadAt(offset, buffer.first(within));
        if (got < within) return got; // the data fell short: shrank
    }
    // With 10 data bytes and end_ 16, 12 bytes asked at 8 give 2 + 6.
    return got + Pad(offset + got, buffer.subspan(got));
}

bool PaddedSource::InPageCache(std::uint64_t offset, std::uint64_t length) const {
    if (offset >= dataEnd_) return true; // nothing to read there
    return data_.InPageCache(offset, std::min(length, dataEnd_ - offset));
}

} // namespace vellomar
