/*
 * Decodes the Intel HEX lines that the one-go path in ParseIntelHexLine turns down, and words
 * their faults. Checks run from shape to meaning: digit count, checksum, then the type in
 * Interpret, so a line with several faults reports the earliest. Interpret comes back here through
 * TypeFault when type and count disagree.
 */
#include "image/records/IntelHexRecord.h"

namespace vellomar::intel_hex {

void TypeFault(std::uint8_t type, std::uint8_t count) {
    // Unknown types get here because -1 equals no byte count; they go first, as HexByte would
    // print -1 as FF.
    if (NeededCount(type) < 0) throw RecordFault{"The record type " + HexByte(type) + " is unknown"};
    throw RecordFault{"The record type " + HexByte(type) + " needs the byte count " + HexByte(NeededCount(type)) +
                      ", not " + HexByte(count)};
}

const char* ParseSlowly(const char* line, const char* end, bool final, std::uint8_t* bytes, RecordLine& record) {
    const RecordText text = SplitRecordText(line, end, final, ':');
    if (text.Blank) {
        record.Kind = RecordKind::Blank;
        return text.Next;
    }
    const std::size_t digits = text.DigitCount;
    constexpr std::size_t kShortest = 2 * kFixedBytes;
    if (digits < kShortest)
        throw RecordFault{"The line holds " + std::to_string(digits) +
                          " hex digits after \":\", too few for a record (at least " + std::to_string(kShortest) + ")"};
    const unsigned count = HexDigitValue(text.Digits[0]) << 4 | HexDigitValue(text.Digits[1]);
    // A count of 10 (hex) calls for 2 * (16 + 5) = 42 digits.
    const std::size_t expected = 2 * (count + kFixedBytes);
    if (digits != expected)
        throw RecordFault{"The byte count " + HexByte(count) + " calls for " + std::to_string(expected) +
                          " hex digits after \":\", but the line holds " + std::to_string(digits)};
    const std::size_t pairs = digits / 2;
    const unsigned sum = hex_kernels::Portable::Decode(text.Digits, pairs, bytes) & 0xFF;
    if (sum != 0) {
        // For 00 00 00 01 FE the sum is FF, and FE - FF, cut to its low byte, gives the right
        // checksum FF.
        const unsigned given = bytes[pairs - 1];
        throw RecordFault{.Reason = "The record's checksum is " + HexByte(given) + ", but its bytes give " +
                                    HexByte(given - sum),
                          .Kind = ImageErrorKind::Checksum};
    }
    Interpret(bytes, record);
    return text.Next;
}

} // namespace vellomar::intel_hex
