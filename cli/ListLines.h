#pragma once

#include "vellomar/SourceFile.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vellomar::cli {

// The longest path the system allows, in bytes, with the NUL after it as
// PATH_MAX counts it. Windows takes paths of up to 32,767 UTF-16 units (in
// the "\\?\" form that vellomar-sum opens), each at most three bytes of
// UTF-8; its PATH_MAX, 260, bounds only the older form.
#ifdef _WIN32
inline constexpr std::size_t kMaxPathBytes = 3 * 32767 + 1;
#else
inline constexpr std::size_t kMaxPathBytes = PATH_MAX;
#endif

// The longest line of a check list, line end not counted: a leading
// backslash, 16 digits (a 64-bit sum), two blanks and the longest path the
// system allows with every byte escaped. Anything longer is no line a list
// made by vellomar-sum holds.
inline constexpr std::size_t kMaxListLineChars = 1 + 16 + 2 + 2 * (kMaxPathBytes - 1);

// One line of a check list, without its line end (LF, or CR LF).
struct ListLine {
    std::uint64_t Number = 0; // from 1
    std::string Text;         // empty when too long
    bool TooLong = false;     // more than kMaxListLineChars characters before the line end
    bool HoldsNul = false;    // a NUL byte: the list is no text (Text holds what came before it)
};

// Reads a check list line by line through a buffer of fixed size, so that
// memory grows neither with the list nor with a line: a line that is too
// long is read to its end and dropped. A line holding a NUL byte is given
// as soon as the byte is seen, and nothing after it: a list is text, and a
// source of NUL bytes alone (/dev/zero) would otherwise be read forever.
class ListLines {
public:
    explicit ListLines(SourceFile& list);

    // The next line, or nothing at the end of the list. Read errors of the
    // source propagate.
    std::optional<ListLine> Next();

private:
    bool Refill();

    SourceFile& list_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    std::uint64_t number_ = 0;
};

} // namespace vellomar::cli
