#include "store/PatchRecords.h"

#include "image/ImageScan.h"
#include "image/records/RecordReader.h"
#include "sources/PositionedRead.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/HexDigits.h"
#include "vellomar/MessageName.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace vellomar {

namespace {

// A change to the text: `remove` characters at `at` give way to `text`.
// Insertions (remove 0) at a line's start come before any change inside it.
struct TextEdit {
    std::uint64_t At = 0;
    std::uint64_t Remove = 0;
    std::string Text;
};

// How the file writes what it writes: its line end and the case of its hex
// letters, taken from its first lines, for the records added to it.
struct TextStyle {
    std::string LineEnd = "\n";
    bool Lower = false;
};

// Where data for an address that no record holds goes: before a line, with
// the Intel HEX base in force there.
struct InsertPoint {
    std::uint64_t Offset = 0;
    AddressBase Base;
    bool BaseFromSegment = false; // the base came from a type 02 record
};

// Whether hex digits are written in lower case: some letter and none in
// upper case.
bool LowerCase(std::string_view digits) {
    return digits.find_first_of("abcdef") != std::string_view::npos &&
           digits.find_first_of("ABCDEF") == std::string_view::npos;
}

std::string Hex(std::uint64_t value, int digits, bool lower) {
    std::string text = FormatHex(value, digits);
    if (lower) std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' ? c + 32 : c; });
    return text;
}

// A record's digits from its bytes (count first, checksum not yet there):
// the checksum is added as the format wants it.
std::string RecordDigits(std::vector<std::uint8_t> bytes, ImageFormat format, bool lower) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(format == ImageFormat::IntelHex ? 0x100 - (sum & 0xFF) : ~sum));
    std::string digits;
    for (const std::uint8_t b : bytes) digits += Hex(b, 2, lower);
    return digits;
}

std::string IntelBaseRecord(std::uint8_t type, std::uint16_t value, bool lower) {
    std::string line = ":";
    line += RecordDigits({2, 0, 0, type, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)},
                         ImageFormat::IntelHex, lower);
    return line;
}

TextStyle StyleOf(int fd) {
    char head[4096];
    ssize_t got;
    do got = PositionedRead(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    TextStyle style;
    const std::string_view text(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') style.LineEnd = "\r\n";
    style.Lower = LowerCase(text);
    return style;
}

// The line at `offset`, up to its line end (or the text's end).
std::string LineAt(int fd, const std::string& path, std::uint64_t offset) {
    std::string line(1100, '\0'); // the longest line a checked image holds, and its line end
    ssize_t got;
    do got = PositionedRead(fd, line.data(), line.size(), offset);
    while (got < 0 && errno == EINTR);
    if (got < 0) throw FileReadError(path, offset, errno);
    line.resize(static_cast<std::size_t>(got));
    const std::size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    return line;
}

// Whether the text of `size` bytes is empty or ends with a line end.
bool EndsLine(int fd, const std::string& path, std::uint64_t size) {
    return size == 0 || LineAt(fd, path, size - 1).empty();
}

// Rewrites the record on the line at `offset`: the field's bytes that it
// holds (the data starting at image address `start`) take their new values,
// and the checksum follows. Everything around the digits stays.
TextEdit RewriteRecord(int fd, const std::string& path, std::uint64_t offset, ImageFormat format,
                       std::uint64_t start, std::uint64_t address, std::span<const std::byte> field) {
    const std::string line = LineAt(fd, path, offset);
    const std::size_t mark = line.find_first_not_of(" \t");
    const std::size_t first = mark + (format == ImageFormat::IntelHex ? 1 : 2);
    std::size_t last = first;
    while (last < line.size() && IsHexDigit(line[last])) ++last;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = first; i + 1 < last; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(line[i]) << 4 | HexDigitValue(line[i + 1])));
    bytes.pop_back(); // the old checksum
    const std::size_t dataAt = format == ImageFormat::IntelHex ? 4 : 1 + (line[mark + 1] - '0' + 1);
    for (std::size_t i = dataAt; i < bytes.size(); ++i) {
        const std::uint64_t at = start + (i - dataAt);
        if (at >= address && at < address + field.size()) bytes[i] = static_cast<std::uint8_t>(field[at - address]);
    }
    const bool lower = LowerCase(std::string_view(line).substr(first, last - first));
    return {offset + first, last - first, RecordDigits(std::move(bytes), format, lower)};
}

// The S-record type digit for data at [start, end]: the file's own unless
// the address needs a wider one.
char SRecordType(char own, std::uint64_t last) {
    const char needed = last <= 0xFFFF ? '1' : last <= 0xFFFFFF ? '2' : '3';
    return std::max(own, needed);
}

std::string SRecordLine(char type, std::uint64_t address, std::span<const std::byte> data, bool lower) {
    const unsigned addressBytes = static_cast<unsigned>(type - '0') + 1;
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
    for (unsigned i = addressBytes; i-- > 0;) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    for (const std::byte b : data) bytes.push_back(static_cast<std::uint8_t>(b));
    return std::string("S") + type + RecordDigits(std::move(bytes), ImageFormat::SRecord, lower);
}

// The lines that put `data` at `address` (within one 64 KiB page) before
// `point`, with base records around them where the base in force there
// does not reach it, so that the records after them read as before.
std::string IntelInsertion(const InsertPoint& point, std::uint64_t address, std::span<const std::byte> data,
                           const TextStyle& style) {
    const std::uint64_t page = address & ~std::uint64_t{0xFFFF};
    const std::uint64_t base = point.Base.Base;
    const bool reaches = point.Base.Segmented ? address >= base && address + data.size() - base <= 0x10000
                                              : base == page;
    const std::uint64_t offset = reaches ? address - base : address - page;
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), 0x00};
    for (const std::byte b : data) bytes.push_back(static_cast<std::uint8_t>(b));
    std::string record = ":";
    record += RecordDigits(std::move(bytes), ImageFormat::IntelHex, style.Lower);
    record += style.LineEnd;
    if (reaches) return record;
    std::string lines = IntelBaseRecord(0x04, static_cast<std::uint16_t>(page >> 16), style.Lower);
    lines += style.LineEnd;
    lines += record;
    lines += point.BaseFromSegment ? IntelBaseRecord(0x02, static_cast<std::uint16_t>(base >> 4), style.Lower)
                                   : IntelBaseRecord(0x04, static_cast<std::uint16_t>(base >> 16), style.Lower);
    lines += style.LineEnd;
    return lines;
}

} // namespace

void PatchRecords(SourceFile& text, int fd, ImageFormat format, std::uint64_t address,
                  std::span<const std::byte> field, ByteSink& sink) {
    const std::string& path = text.Path();
    if (address > 0xFFFFFFFF || field.size() - 1 > 0xFFFFFFFF - address)
        throw StoreError(MessageName(path) + ": the field " + FormatHex(address, 8) + "+" +
                         std::to_string(field.size()) + " runs past FFFFFFFF, the highest address an image holds");
    const bool intel = format == ImageFormat::IntelHex;
    std::vector<TextEdit> edits;
    std::vector<bool> held(field.size(), false);
    std::vector<std::optional<InsertPoint>> above(field.size()); // first data record above each field byte
    std::optional<InsertPoint> tail; // the first count or end record after the last data record
    struct CountRecord {
        std::uint64_t Offset = 0;
        std::uint64_t Value = 0;
        char Type = '5';
    };
    std::vector<CountRecord> counts;
    char dataType = 0;
    InsertPoint here;

    RecordReader reader(text, format);
    try {
        while (const RecordLine* record = reader.Next()) {
            here.Offset = record->Offset;
            switch (record->Kind) {
            case RecordKind::Base:
                here.Base = {record->NewBase, record->Segmented};
                here.BaseFromSegment = record->Type == 0x02;
                break;
            case RecordKind::Data: {
                tail.reset();
                if (!dataType) dataType = static_cast<char>(record->Type);
                const std::uint64_t start = intel ? std::uint64_t{here.Base.Base} + record->Address : record->Address;
                const std::uint64_t end = start + record->Length;
                for (std::size_t i = 0; i < field.size(); ++i) {
                    if (!above[i] && start > address + i) above[i] = here;
                }
                if (start < address + field.size() && end > address) {
                    for (std::uint64_t at = std::max(start, address); at < std::min(end, address + field.size()); ++at)
                        held[at - address] = true;
                    edits.push_back(RewriteRecord(fd, path, record->Offset, format, start, address, field));
                }
                break;
            }
            case RecordKind::Count:
                counts.push_back({record->Offset, record->Address, static_cast<char>(record->Type)});
                [[fallthrough]];
            case RecordKind::End:
                if (!tail) tail = here;
                break;
            default: break;
            }
        }
    } catch (const RecordFault& fault) {
        throw StoreError(MessageName(path) + ": line " + std::to_string(fault.Line) + ": " + fault.Reason);
    }
    const TextStyle style = StyleOf(fd);
    const std::uint64_t textSize = text.Size();
    if (!tail) {
        // No end record after the data (S-records need none): the new
        // records go at the very end, on a line of their own.
        tail = here;
        tail->Offset = textSize;
    }

    // The field's bytes no record holds, in runs of consecutive addresses
    // (an Intel HEX record stays within one 64 KiB page), each inserted
    // before the first data record above it, or at the tail.
    std::vector<std::uint64_t> inserted; // the offsets of inserted data records
    for (std::size_t i = 0; i < field.size();) {
        if (held[i]) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < field.size() && !held[j] && (!intel || ((address + j) & 0xFFFF) != 0)) ++j;
        const InsertPoint& point = above[i] ? *above[i] : *tail;
        const std::span<const std::byte> run = field.subspan(i, j - i);
        // A last line without a line end gets one before the new lines.
        std::string lines = point.Offset == textSize && !EndsLine(fd, path, textSize) ? style.LineEnd : "";
        if (intel) lines += IntelInsertion(point, address + i, run, style);
        else lines += SRecordLine(SRecordType(dataType ? dataType : '1', address + j - 1), address + i, run, style.Lower) +
                      style.LineEnd;
        edits.push_back({point.Offset, 0, std::move(lines)});
        inserted.push_back(point.Offset);
        i = j;
    }
    // Count records after inserted data count it too.
    for (const CountRecord& count : counts) {
        const auto before = static_cast<std::uint64_t>(std::count_if(
            inserted.begin(), inserted.end(), [&](std::uint64_t at) { return at <= count.Offset; }));
        if (before == 0) continue;
        const std::uint64_t value = count.Value + before;
        const char type = value > 0xFFFF ? '6' : count.Type;
        if (value > 0xFFFFFF) throw StoreError(MessageName(path) + ": too many records for an S6 count record");
        const std::string line = LineAt(fd, path, count.Offset);
        const std::size_t mark = line.find_first_not_of(" \t");
        std::size_t last = mark + 2;
        while (last < line.size() && IsHexDigit(line[last])) ++last;
        const std::uint64_t addressBytes = type == '5' ? 2 : 3;
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(addressBytes + 1)};
        for (std::uint64_t k = addressBytes; k-- > 0;) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        const bool lower = LowerCase(std::string_view(line).substr(mark + 2, last - mark - 2));
        edits.push_back({count.Offset + mark + 1, last - mark - 1,
                         std::string(1, type) + RecordDigits(std::move(bytes), ImageFormat::SRecord, lower)});
    }

    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.At < b.At; });
    std::uint64_t done = 0;
    for (const TextEdit& edit : edits) {
        sink.Copy(fd, path, done, edit.At - done);
        sink.Write(std::as_bytes(std::span(edit.Text)));
        done = edit.At + edit.Remove;
    }
    sink.Copy(fd, path, done, textSize - done);
}

} // namespace vellomar
