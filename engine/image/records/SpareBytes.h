#pragma once

// The room kept after decoded records and after buffered text, so that the
// whole-line hex decoders and the short record copy may run a little past
// what they use without a check per line. Every such guarantee lives here,
// each with the assertion that holds it.

#include "vellomar/Kernels.h"

#include <cstddef>

namespace vellomar {

// The longest line an image may hold, line end not counted.
inline constexpr std::size_t kMaxLineChars = 1024;

// A record's bytes as decoded: the largest Intel HEX record (a byte count of
// FF, plus count, load offset, type and checksum) and the decoders' slack
// after it, which they may write.
inline constexpr std::size_t kLargestRecordBytes = 255 + 5;
inline constexpr std::size_t kRecordBytes = kLargestRecordBytes + kHexSlack;

// Where a record's data starts within its decoded bytes, at most: after
// Intel HEX's count, offset and type (4), or an S3's count and address (5).
inline constexpr std::size_t kLatestDataOffset = 5;

// Records this short are copied into the image with one fixed-size move,
// which may read past the record's data into the rest of its slot.
inline constexpr std::size_t kShortCopy = 32;
static_assert(kShortCopy <= kHexSlack);
// A short copy starts at a data byte, at most 254 bytes into the data (an
// S-record holds at most 255 - 2 bytes after its count), and stays in the slot.
static_assert(kLatestDataOffset + 254 + kShortCopy <= kRecordBytes);

// Readable bytes kept after the end of buffered text: a whole-line decoder
// reads up to kHexSlack past a line's last digit, which lies within the text.
inline constexpr std::size_t kTextTail = kHexSlack + 32;
static_assert(kTextTail >= kHexSlack);

// The text a cursor makes available from a line's start: the longest line
// and its CRLF.
inline constexpr std::size_t kLineLookahead = kMaxLineChars + 2;

} // namespace vellomar
