#include "image/records/TextCursor.h"

#include <algorithm>
#include <cstring>

namespace vellomar {

namespace {

// Large enough that reads of an image's text cost little per byte, small
// enough to stay in L2 cache with the pass's block while lines are decoded.
// The least buffer: room for a few of the longest lines. The fuzz targets'
// build (VELLOMAR_SMALL_BUFFERS) takes the least, 4 KiB, so that texts of a
// few KiB need several buffer-fulls.
#ifdef VELLOMAR_SMALL_BUFFERS
constexpr std::size_t kBufferBytes = 4 * 1024;
constexpr std::size_t kLeastBufferBytes = 4 * 1024;
#else
constexpr std::size_t kBufferBytes = 256 * 1024;
constexpr std::size_t kLeastBufferBytes = 8 * 1024;
#endif

static_assert(kLeastBufferBytes >= 2 * kLineLookahead && kBufferBytes >= kLeastBufferBytes);

// A small text needs no more buffer than its own size; the size is only a
// hint (the text may change), so the buffer never goes below the least.
std::size_t BufferBytesFor(SourceFile& text) {
    const std::uint64_t size = text.Size();
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, kLeastBufferBytes, kBufferBytes));
}

} // namespace

TextCursor::TextCursor(SourceFile& text)
    : text_(text), capacity_(BufferBytesFor(text)), buffer_(new char[capacity_ + kTextTail]) {
    // What lies past the text is only ever read by decoders that mask it
    // off; it is set once so that those reads see defined bytes.
    std::memset(buffer_.get() + capacity_, 0, kTextTail);
    text_.SetPosition(0);
}

void TextCursor::Bound() {
    const std::uint64_t bufferEnd = bufferOffset_ + length_;
    visible_ = until_ >= bufferEnd ? length_ : static_cast<std::size_t>(until_ - bufferOffset_);
    ended_ = atTextEnd_ || bufferEnd >= until_;
}

void TextCursor::Seek(std::uint64_t offset, std::uint64_t line, std::uint64_t until) {
    line_ = line;
    until_ = until;
    const std::uint64_t bufferEnd = bufferOffset_ + length_;
    if (offset >= bufferOffset_ && offset <= bufferEnd) {
        start_ = static_cast<std::size_t>(offset - bufferOffset_);
        Bound();
        return;
    }
    bufferOffset_ = offset;
    start_ = length_ = visible_ = 0;
    atTextEnd_ = ended_ = false;
    text_.SetPosition(offset);
}

void TextCursor::Discard() {
    start_ = length_ = visible_ = 0;
    atTextEnd_ = ended_ = false;
    text_.SetPosition(bufferOffset_);
}

bool TextCursor::Refill() {
    if (ended_) return start_ < visible_;
    // Keep the rest of the current line, then read after it: a buffer-full,
    // or up to where the text wanted ends.
    std::memmove(buffer_.get(), buffer_.get() + start_, length_ - start_);
    bufferOffset_ += start_;
    length_ -= start_;
    start_ = 0;
    const std::size_t target = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, until_ - bufferOffset_));
    while (length_ < target) {
        const std::size_t got = text_.Read({reinterpret_cast<std::byte*>(buffer_.get() + length_), target - length_});
        if (got == 0) {
            atTextEnd_ = true;
            break;
        }
        length_ += got;
    }
    Bound();
    return start_ < visible_;
}

} // namespace vellomar
