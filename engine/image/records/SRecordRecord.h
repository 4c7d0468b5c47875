#pragma once

// S-record lines: 'S', the type digit, then the byte count, the address (2,
// 3 or 4 bytes by type), the data and a checksum as pairs of hex digits. The
// count covers the address, data and checksum; the bytes from the count to
// the checksum add up to FF modulo 256.

#include "image/records/RecordLine.h"
#include "kernels/HexDecodeKernels.h"

namespace vellomar {

namespace s_record {

struct TypeRule {
    RecordKind Kind;     // Blank for no valid type
    unsigned AddressBytes;
    bool MayHoldData;    // else the count must be exactly the address and checksum
};

// The rule for each type digit; S4 is no type.
inline constexpr TypeRule kRules[10] = {
    {RecordKind::Other, 2, true},  {RecordKind::Data, 2, true},   {RecordKind::Data, 3, true},
    {RecordKind::Data, 4, true},   {RecordKind::Blank, 0, false}, {RecordKind::Count, 2, false},
    {RecordKind::Count, 3, false}, {RecordKind::End, 4, false},   {RecordKind::End, 3, false},
    {RecordKind::End, 2, false},
};

inline TypeRule RuleFor(char type) {
    if (type < '0' || type > '9') return {RecordKind::Blank, 0, false};
    return kRules[type - '0'];
}

// The fault of a record whose type or byte count does not fit.
[[noreturn]] void TypeFault(char type, unsigned count);

// Every rule in order, one character at a time, giving each fault its message.
const char* ParseSlowly(const char* line, const char* end, bool final, std::uint8_t* bytes, RecordLine& record);

// Gives meaning to a record whose digits, length and checksum are right.
inline void Interpret(char type, const std::uint8_t* bytes, RecordLine& record) {
    const TypeRule rule = RuleFor(type);
    const unsigned count = bytes[0];
    const unsigned needed = rule.AddressBytes + 1;
    if (rule.Kind == RecordKind::Blank || count < needed || (!rule.MayHoldData && count != needed))
        TypeFault(type, count);
    // Four bytes from the address on are always there (the checksum and the
    // decoders' slack follow), so the address is one big-endian load.
    const std::uint32_t four = std::uint32_t(bytes[1]) << 24 | std::uint32_t(bytes[2]) << 16 |
                               std::uint32_t(bytes[3]) << 8 | bytes[4];
    record.Kind = rule.Kind;
    record.Type = static_cast<std::uint8_t>(type);
    record.Address = four >> (8 * (4 - rule.AddressBytes));
    record.Data = bytes + 1 + rule.AddressBytes;
    record.Length = static_cast<std::uint16_t>(count - needed);
}

} // namespace s_record

// As ParseIntelHexLine, for an S-record line.
template <hex_kernels::HexDecoder Decoder>
inline const char* ParseSRecordLine(const char* line, const char* end, bool final,
                                    std::uint8_t* bytes, RecordLine& record) {
    if (end - line >= 4 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9') {
        const unsigned high = HexDigitValue(line[2]);
        const unsigned low = HexDigitValue(line[3]);
        if ((high | low) < 16) {
            const std::size_t pairs = (high << 4 | low) + 1;
            const char* next = NextLineAfter(line, 2 + 2 * pairs, end);
            if (next && Decoder::Decode(line + 2, pairs, bytes) == 0xFF) {
                s_record::Interpret(line[1], bytes, record);
                return next;
            }
        }
    }
    return s_record::ParseSlowly(line, end, final, bytes, record);
}

} // namespace vellomar
