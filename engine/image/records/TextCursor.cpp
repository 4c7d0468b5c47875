#include "image/records/TextCursor.h"


#include <algorithm>
#include <cstring>

namespace vellomar {

namespace {

// Large enough that reads of an image's text cost little per byte, small
// enough to stay in L2 cache with the pass's block while lines are decoded.
constexpr std::size_t kBufferBytes = 256 * 1024;
// After a seek far from the buffer only this much is read at first: records
// in no address order are fetched one by one, and each needs a line or two.
constexpr std::size_t kSeekReadBytes = 4096;
// The least buffer: room for a seek's first read and the line it ends in.
constexpr std::size_t kLeastBufferBytes = 2 * kSeekReadBytes;

static_assert(kSeekReadBytes >= kMaxLineChars + 2 && kBufferBytes >= kLeastBufferBytes);

// A small text needs no more buffer than its own size; the size is only a
// hint (the text may change), so the buffer never goes below the least.
std::size_t BufferBytesFor(SourceFile& text) {
    const std::uint64_t size = text.Size();
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, kLeastBufferBytes, kBufferBytes));
}

} // namespace

TextCursor::TextCursor(SourceFile& text)
    : text_(text), capacity_(BufferBytesFor(text)), buffer_(new char[capacity_ + kTextTail]), fillTarget_(capacity_) {
    // What lies past the text is only ever read by decoders that mask it
    // off; it is set once so that those reads see defined bytes.
    std::memset(buffer_.get() + capacity_, 0, kTextTail);
    text_.SetPosition(0);
}

void TextCursor::Seek(std::uint64_t offset, std::uint64_t line) {
    line_ = line;
    const std::uint64_t bufferEnd = bufferOffset_ + length_;
    if (offset >= bufferOffset_ && offset <= bufferEnd) {
        start_ = static_cast<std::size_t>(offset - bufferOffset_);
        return;
    }
    // A little way on from the buffer: the seeks are likely walking forward
    // through the text (records fetched in text order), so a whole buffer is
    // read. Anywhere else only a little, in case the next seek goes far again.
    const bool shortWayOn = offset > bufferEnd && offset - bufferEnd <= capacity_ / 4;
    bufferOffset_ = offset;
    start_ = length_ = 0;
    ended_ = false;
    fillTarget_ = shortWayOn ? capacity_ : kSeekReadBytes;
    text_.SetPosition(offset);
}

void TextCursor::Discard() {
    start_ = length_ = 0;
    ended_ = false;
    fillTarget_ = kSeekReadBytes;
    text_.SetPosition(bufferOffset_);
}

bool TextCursor::Refill() {
    if (ended_) return start_ < length_;
    // Keep the rest of the current line, then read after it.
    std::memmove(buffer_.get(), buffer_.get() + start_, length_ - start_);
    bufferOffset_ += start_;
    length_ -= start_;
    start_ = 0;
    const std::size_t target = fillTarget_;
    fillTarget_ = capacity_;
    while (length_ < target) {
        const std::size_t got = text_.Read({reinterpret_cast<std::byte*>(buffer_.get() + length_), target - length_});
        if (got == 0) {
            ended_ = true;
            break;
        }
        length_ += got;
    }
    return start_ < length_;
}

} // namespace vellomar
