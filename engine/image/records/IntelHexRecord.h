#pragma once

// Intel HEX lines: ':' then the byte count, the 16-bit load offset, the
// type, the data and a checksum, all as pairs of hex digits; the bytes from
// the count to the checksum add up to 0 modulo 256.

#include "image/records/RecordLine.h"
#include "kernels/HexDecodeKernels.h"

namespace vellomar {

namespace intel_hex {

inline constexpr std::size_t kFixedBytes = 5; // count, offset (2), type, checksum

// The byte count each type other than data needs, or -1 for no type.
inline int NeededCount(std::uint8_t type) {
    switch (type) {
    case 0x01: return 0;
    case 0x02:
    case 0x04: return 2;
    case 0x03:
    case 0x05: return 4;
    default: return -1;
    }
}

// The fault of a record whose type or byte count does not fit.
[[noreturn]] void TypeFault(std::uint8_t type, std::uint8_t count);

// Every rule in order, one character at a time, giving each fault its message.
const char* ParseSlowly(const char* line, const char* end, bool final, std::uint8_t* bytes, RecordLine& record);

// Gives meaning to a record whose digits, length and checksum are right.
inline void Interpret(const std::uint8_t* bytes, RecordLine& record) {
    const std::uint8_t count = bytes[0];
    const std::uint8_t type = bytes[3];
    record.Type = type;
    record.Address = std::uint32_t(bytes[1]) << 8 | bytes[2];
    record.Data = bytes + 4;
    record.Length = count;
    if (type == 0x00) {
        record.Kind = RecordKind::Data;
        return;
    }
    if (count != NeededCount(type)) TypeFault(type, count);
    const std::uint32_t value = std::uint32_t(bytes[4]) << 8 | bytes[5];
    switch (type) {
    case 0x01: record.Kind = RecordKind::End; break;
    case 0x02:
        record.Kind = RecordKind::Base;
        record.NewBase = value << 4;
        record.Segmented = true;
        break;
    case 0x04:
        record.Kind = RecordKind::Base;
        record.NewBase = value << 16;
        record.Segmented = false;
        break;
    default: record.Kind = RecordKind::Other; break;
    }
}

} // namespace intel_hex

// Parses the line starting at `line` into `record` (all but Line and
// Offset) and returns the start of the next line. `end` is the end of the
// buffered text and `final` whether the text ends there; the line is whole
// in the buffer (see TextCursor). `bytes` (kRecordBytes) receives the
// decoded record, through Decoder. A line that is
// not a valid record throws RecordFault.
template <hex_kernels::HexDecoder Decoder>
inline const char* ParseIntelHexLine(const char* line, const char* end, bool final,
                                     std::uint8_t* bytes, RecordLine& record) {
    // The usual line, ":" and digits right up to the line end, in one go;
    // anything else (blanks, a fault, the text's last line) the slow way.
    if (end - line >= 3 && line[0] == ':') {
        const unsigned high = HexDigitValue(line[1]);
        const unsigned low = HexDigitValue(line[2]);
        if ((high | low) < 16) {
            const std::size_t pairs = (high << 4 | low) + intel_hex::kFixedBytes;
            const char* next = NextLineAfter(line, 1 + 2 * pairs, end);
            // All digits valid and the bytes adding up to 0: the result is 0.
            if (next && Decoder::Decode(line + 1, pairs, bytes) == 0) {
                intel_hex::Interpret(bytes, record);
                return next;
            }
        }
    }
    return intel_hex::ParseSlowly(line, end, final, bytes, record);
}

} // namespace vellomar
