#pragma once

#include "image/records/SpareBytes.h"
#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace vellomar {

// Walks a text source line by line through one buffer of fixed size (at
// most 256 KiB; less for a smaller text), so the memory it needs does not
// grow with the text. Before each line, Prepare()
// makes the line available whole: at least kMaxLineChars + 2 bytes from the
// line's start are in the buffer, unless the text ends sooner (Final()).
// The buffer keeps kTextTail readable bytes after End(), so whole-line
// decoders may read a little past a line.
//
// A seek may also say where the text wanted ends (a line start): the cursor
// then reads no further and treats that place as the end of the text, so a
// reader fetching a few lines reads those lines and no more.
class TextCursor {
public:
    // No end but the text's own.
    static constexpr std::uint64_t kWholeText = std::numeric_limits<std::uint64_t>::max();

    explicit TextCursor(SourceFile& text);
    TextCursor(const TextCursor&) = delete;
    TextCursor& operator=(const TextCursor&) = delete;

    // Moves to the line that starts at text offset `offset` and is numbered
    // `line`, with the text taken to end at `until` (above `offset`). Within
    // the buffered text this only moves the cursor; elsewhere the next
    // Prepare() reads from there, up to `until` or a buffer-full.
    void Seek(std::uint64_t offset, std::uint64_t line, std::uint64_t until = kWholeText);

    // Forgets the buffered text, so that what is read next comes from the
    // source afresh (after the text was found changed).
    void Discard();

    // Returns false when no text is left at the cursor. Read errors of the
    // source propagate.
    bool Prepare() {
        if (visible_ - start_ >= kLookahead) return true;
        return Refill();
    }

    const char* Here() const { return buffer_.get() + start_; }
    const char* End() const { return buffer_.get() + visible_; }
    // True when the text (or the part of it wanted) ends at End().
    bool Final() const { return ended_; }

    // The current line's number (from 1) and the text offset it starts at.
    std::uint64_t Line() const { return line_; }
    std::uint64_t Offset() const { return bufferOffset_ + start_; }

    // Moves to the next line, which starts at `next` (within the buffer).
    void Advance(const char* next) {
        start_ = static_cast<std::size_t>(next - buffer_.get());
        ++line_;
    }

    // For loops that keep the position in locals: the text offset of a place
    // in the buffer, and moving to a line start in the buffer by number.
    std::uint64_t OffsetOf(const char* at) const { return bufferOffset_ + static_cast<std::uint64_t>(at - buffer_.get()); }
    void MoveTo(const char* at, std::uint64_t line) {
        start_ = static_cast<std::size_t>(at - buffer_.get());
        line_ = line;
    }

    // Bytes Prepare() makes available from a line's start.
    static constexpr std::size_t kLookahead = kLineLookahead;

private:
    bool Refill();
    // Sets what the decoders see of the buffer, and whether the text ends there.
    void Bound();

    SourceFile& text_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t bufferOffset_ = 0; // text offset of buffer_[0]
    std::size_t start_ = 0;          // the current line's start in the buffer
    std::size_t length_ = 0;         // bytes of text in the buffer
    std::size_t visible_ = 0;        // of them, those before `until_`
    std::uint64_t until_ = kWholeText;
    bool atTextEnd_ = false; // the source gave no more text
    bool ended_ = false;     // nothing more will be read: the text ends, or `until_` is reached
    std::uint64_t line_ = 1;
};

} // namespace vellomar
