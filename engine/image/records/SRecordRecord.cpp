/*
 * Decodes the S-record lines that ParseSRecordLine cannot take in one go, and words their faults.
 * The digit count is checked first, then the checksum, then type and byte count in Interpret,
 * which calls TypeFault if they do not fit.
 */
#include "image/records/SRecordRecord.h"

namespace vellomar::s_record {

void TypeFault(char type, unsigned count) {
    const TypeRule rule = RuleFor(type);
    const std::string name = std::string("S") + type;
    if (rule.Kind == RecordKind::Blank) throw RecordFault{"The record type " + name + " is unknown"};
    // The count covers address and checksum, so S1 needs at least 2 + 1 = 03, while S9, which
    // holds no data, needs exactly 03.
    const unsigned needed = rule.AddressBytes + 1;
    if (rule.MayHoldData)
        throw RecordFault{"The record type " + name + " needs a byte count of at least " + HexByte(needed) +
                          ", not " + HexByte(count)};
    throw RecordFault{"The record type " + name + " needs the byte count " + HexByte(needed) + ", not " +
                      HexByte(count)};
}

const char* ParseSlowly(const char* line, const char* end, bool final, std::uint8_t* bytes, RecordLine& record) {
    // The type digit is taken with the hex digits, so a type that is no hex
    // digit is reported where it stands.
    const RecordText text = SplitRecordText(line, end, final, 'S');
    if (text.Blank) {
        record.Kind = RecordKind::Blank;
        return text.Next;
    }
    const std::size_t digits = text.DigitCount;
    constexpr std::size_t kShortest = 5; // type, count, checksum
    if (digits < kShortest)
        throw RecordFault{"The line holds " + std::to_string(digits) +
                          " hex digits after \"S\", too few for a record (at least " + std::to_string(kShortest) + ")"};
    // Digits[0] is the type, so the count stands in the next two; the length check above makes
    // sure they are there.
    const unsigned count = HexDigitValue(text.Digits[1]) << 4 | HexDigitValue(text.Digits[2]);
    // Type and count take 3 digits: for a count of 03 that makes 3 + 2 * 3 = 9.
    const std::size_t expected = 3 + 2 * count;
    if (digits != expected)
        throw RecordFault{"The byte count " + HexByte(count) + " calls for " + std::to_string(expected) +
                          " hex digits after \"S\", but the line holds " + std::to_string(digits)};
    // The count byte does not count itself but is part of the sum, hence one more pair.
    const std::size_t pairs = count + 1;
    const unsigned sum = hex_kernels::Portable::Decode(text.Digits + 1, pairs, bytes) & 0xFF;
    if (sum != 0xFF) {
        const unsigned given = bytes[pairs - 1];
        // For 03 00 00 FB the sum is FE, so the right checksum is FF - FE + FB = FC.
        throw RecordFault{.Reason = "The record's checksum is " + HexByte(given) + ", but its bytes give " +
                                    HexByte(0xFF - sum + given),
                          .Kind = ImageErrorKind::Checksum};
    }
    // The type digit is not among the decoded bytes, so it is passed on its own; a letter such as
    // A passes as a hex digit and is refused only here.
    Interpret(text.Digits[0], bytes, record);
    return text.Next;
}

} // namespace vellomar::s_record
