#include "image/records/RecordPatch.h"

#include "image/records/RecordReader.h"
#include "sources/PositionedRead.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/HexDigits.h"
#include "vellomar/MessageName.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace vellomar {

namespace {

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

// The record on the line at `offset`: where its mark and its digits lie.
struct RecordAt {
    std::string Line;
    std::size_t Mark = 0;  // the mark's column
    std::size_t First = 0; // the first hex digit's
    std::size_t Last = 0;  // just past the last's
};

RecordAt ReadRecordAt(int fd, const std::string& path, std::uint64_t offset, const RecordWriter& writer) {
    RecordAt at;
    at.Line = LineAt(fd, path, offset);
    at.Mark = at.Line.find_first_not_of(kRecordBlanks);
    at.First = at.Mark + writer.MarkChars();
    at.Last = at.First;
    while (at.Last < at.Line.size() && IsHexDigit(at.Line[at.Last])) ++at.Last;
    // The text was read as an image already; a line that no longer holds a
    // record there has changed since.
    if (at.Mark == std::string::npos || at.Last - at.First < 4)
        throw FileReadError::Changed(path, 0);
    return at;
}

// Rewrites the record on the line at `offset`: the field's bytes that it
// holds (the data starting at image address `start`) take their new values,
// and the checksum follows. Everything around the digits stays.
TextEdit RewriteRecord(int fd, const std::string& path, std::uint64_t offset, const RecordWriter& writer,
                       std::uint64_t start, std::uint64_t address, std::span<const std::byte> field) {
    const RecordAt record = ReadRecordAt(fd, path, offset, writer);
    const std::string& line = record.Line;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = record.First; i + 1 < record.Last; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(line[i]) << 4 | HexDigitValue(line[i + 1])));
    bytes.pop_back(); // the old checksum
    const std::size_t dataAt = writer.DataAt(std::string_view(line).substr(record.Mark));
    for (std::size_t i = dataAt; i < bytes.size(); ++i) {
        const std::uint64_t at = start + (i - dataAt);
        if (at >= address && at < address + field.size()) bytes[i] = static_cast<std::uint8_t>(field[at - address]);
    }
    const bool lower = LowerCase(std::string_view(line).substr(record.First, record.Last - record.First));
    return {offset + record.First, record.Last - record.First, writer.RecordDigits(std::move(bytes), lower)};
}

} // namespace

bool LowerCase(std::string_view digits) {
    return digits.find_first_of("abcdef") != std::string_view::npos &&
           digits.find_first_of("ABCDEF") == std::string_view::npos;
}

std::string HexDigitsIn(std::uint64_t value, int digits, bool lower) {
    std::string text = FormatHex(value, digits);
    if (lower) std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' ? c + 32 : c; });
    return text;
}

std::string RecordWriter::RecordDigits(std::vector<std::uint8_t> bytes, bool lower) const {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    bytes.push_back(Checksum(sum));
    std::string digits;
    for (const std::uint8_t b : bytes) digits += HexDigitsIn(b, 2, lower);
    return digits;
}

void PatchRecordText(const FormatPatch& patch, const RecordWriter& writer, ByteSink& sink) {
    SourceFile& text = patch.Input;
    const int fd = patch.Fd;
    const std::uint64_t address = patch.Address;
    const std::span<const std::byte> field = patch.Field;
    const std::string& path = text.Path();
    if (address > 0xFFFFFFFF || field.size() - 1 > 0xFFFFFFFF - address)
        throw StoreError(MessageName(path) + ": the field " + FormatHex(address, 8) + "+" +
                         std::to_string(field.size()) + " runs past FFFFFFFF, the highest address an image holds");
    std::vector<TextEdit> edits;
    std::vector<bool> held(field.size(), false);
    std::vector<std::optional<InsertPoint>> above(field.size()); // first data record above each field byte
    std::optional<InsertPoint> tail; // the first count or end record after the last data record
    struct CountRecord {
        std::uint64_t Offset = 0;
        std::uint64_t Value = 0;
        std::uint8_t Type = 0;
    };
    std::vector<CountRecord> counts;
    std::uint8_t dataType = 0;
    InsertPoint here;

    RecordReader reader(text, writer.Syntax());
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
                if (!dataType) dataType = record->Type;
                const std::uint64_t start = std::uint64_t{here.Base.Base} + record->Address;
                const std::uint64_t end = start + record->Length;
                for (std::size_t i = 0; i < field.size(); ++i) {
                    if (!above[i] && start > address + i) above[i] = here;
                }
                if (start < address + field.size() && end > address) {
                    for (std::uint64_t at = std::max(start, address); at < std::min(end, address + field.size()); ++at)
                        held[at - address] = true;
                    edits.push_back(RewriteRecord(fd, path, record->Offset, writer, start, address, field));
                }
                break;
            }
            case RecordKind::Count:
                counts.push_back({record->Offset, record->Address, record->Type});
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
    // (as long as the format lets one record hold them), each inserted
    // before the first data record above it, or at the tail.
    std::vector<std::uint64_t> inserted; // the offsets of inserted data records
    for (std::size_t i = 0; i < field.size();) {
        if (held[i]) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < field.size() && !held[j] && !writer.BreaksRunAt(address + j)) ++j;
        const InsertPoint& point = above[i] ? *above[i] : *tail;
        // A last line without a line end gets one before the new lines.
        std::string lines = point.Offset == textSize && !EndsLine(fd, path, textSize) ? style.LineEnd : "";
        lines += writer.Insertion(point, dataType, address + i, field.subspan(i, j - i), style);
        edits.push_back({point.Offset, 0, std::move(lines)});
        inserted.push_back(point.Offset);
        i = j;
    }
    // Count records after inserted data count it too.
    for (const CountRecord& count : counts) {
        const auto before = static_cast<std::uint64_t>(std::count_if(
            inserted.begin(), inserted.end(), [&](std::uint64_t at) { return at <= count.Offset; }));
        if (before == 0) continue;
        const RecordAt record = ReadRecordAt(fd, path, count.Offset, writer);
        const std::string_view digits = std::string_view(record.Line).substr(record.Mark, record.Last - record.Mark);
        edits.push_back({count.Offset + record.Mark + 1, record.Last - record.Mark - 1,
                         writer.Recount(digits, count.Type, count.Value + before, path)});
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
