/*
 * Cuts the list into lines by scanning the unread bytes from begin_ to end_ and refilling the
 * buffer when they run out, so one line may be joined from several reads. That position lasts
 * between calls to Next. Once ended_ is set, the source is not read again.
 */
#include "ListLines.h"

#include <cstring>

namespace vellomar::cli {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

} // namespace

ListLines::ListLines(SourceFile& list) : list_(list), buffer_(new char[kBufferBytes]) {}

bool ListLines::Refill() {
    if (ended_) return false;
    begin_ = 0;
    end_ = list_.Read({reinterpret_cast<std::byte*>(buffer_.get()), kBufferBytes});
    if (end_ == 0) ended_ = true;
    return end_ > 0;
}

std::optional<ListLine> ListLines::Next() {
    // Tested before a line is counted, so a list ending in LF gives no empty last line.
    if (begin_ == end_ && !Refill()) return std::nullopt;
    ListLine line;
    line.Number = ++number_;
    bool lineEnd = false; // the line ends in LF, not with the list
    for (;;) {
        const char* from = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', available));
        const std::size_t piece = lf ? static_cast<std::size_t>(lf - from) : available;
        if (const auto* nul = static_cast<const char*>(std::memchr(from, '\0', piece))) {
            if (!line.TooLong) line.Text.append(from, static_cast<std::size_t>(nul - from));
            line.HoldsNul = true;
            // Drops the unread bytes; with ended_ set, the following call returns nothing.
            begin_ = end_ = 0;
            ended_ = true;
            return line;
        }
        // One character more than a line may hold is kept: it may be the CR
        // of a CR LF line end.
        if (!line.TooLong) {
            if (line.Text.size() + piece > kMaxListLineChars + 1) {
                line.TooLong = true;
                // The swap releases the memory, which clear() may keep.
                std::string().swap(line.Text);
            } else {
                line.Text.append(from, piece);
            }
        }
        begin_ += piece;
        if (lf) {
            ++begin_;
            lineEnd = true;
            break;
        }
        // A last line without LF is still returned, with its final CR if it has one.
        if (!Refill()) break;
    }
    if (!line.TooLong) {
        if (lineEnd && !line.Text.empty() && line.Text.back() == '\r') line.Text.pop_back();
        // Still one over here means the extra character was not a line end's CR.
        if (line.Text.size() > kMaxListLineChars) {
            line.TooLong = true;
            std::string().swap(line.Text);
        }
    }
    return line;
}

} // namespace vellomar::cli
