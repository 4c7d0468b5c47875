#include "TextCursor.h"

#include "HexDecode.h"

#include <cstring>

namespace vellomar {

namespace {

// Large enough that reads of an image's text cost little per byte, small
// enough to stay in L2 cache with the pass's block while lines are decoded.
constexpr std::size_t kBufferBytes = 256 * 1024;
// After a seek outside the buffer only this much is read at first: records
// in no address order are fetched one by one, and each needs a line or two.
constexpr std::size_t kSeekReadBytes = 4096;
constexpr std::size_t kTail = kHexSlack + 32;

static_assert(kSeekReadBytes >= kMaxLineChars + 2 && kBufferBytes >= 2 * kSeekReadBytes);

} // namespace

TextCursor::TextCursor(SourceFile& text)
    : text_(text), buffer_(new char[kBufferBytes + kTail]()), fillTarget_(kBufferBytes) {
    text_.SetPosition(0);
}

void TextCursor::Seek(std::uint64_t offset, std::uint64_t line) {
    line_ = line;
    if (offset >= bufferOffset_ && offset <= bufferOffset_ + length_) {
        start_ = static_cast<std::size_t>(offset - bufferOffset_);
        return;
    }
    bufferOffset_ = offset;
    start_ = length_ = 0;
    ended_ = false;
    fillTarget_ = kSeekReadBytes;
    text_.SetPosition(offset);
}

bool TextCursor::Refill() {
    if (ended_) return start_ < length_;
    // Keep the rest of the current line, then read after it.
    std::memmove(buffer_.get(), buffer_.get() + start_, length_ - start_);
    bufferOffset_ += start_;
    length_ -= start_;
    start_ = 0;
    const std::size_t target = fillTarget_;
    fillTarget_ = kBufferBytes;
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
