#include "image/ImageScan.h"

#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"

#include <algorithm>

namespace vellomar {

namespace {

// One past the last 32-bit address, so it needs 64 bits; an exclusive end may equal it.
constexpr std::uint64_t kAddressSpace = 0x100000000ull;
constexpr std::uint32_t kSegmentBytes = 0x10000;

// The next record or nullptr; a line fault becomes the error naming that line.
const RecordLine* NextRecord(RecordReader& reader, const std::string& path) {
    try {
        return reader.Next();
    } catch (const RecordFault& fault) {
        throw ImageFormatError(path, fault.Kind, fault.Line, fault.Reason);
    }
}

std::string EndRecordName(RecordSyntax syntax, const RecordLine& end) {
    if (syntax == RecordSyntax::IntelHex) return "the end-of-file record";
    return std::string("the S") + static_cast<char>(end.Type) + " end record";
}

// The fault of a data record that PlaceData refuses.
[[noreturn]] __attribute__((cold, noinline)) void PlacementFault(const RecordLine& record, const AddressBase& base,
                                                                  const std::string& path) {
    // Repeats the segment test to learn which limit was passed; when both were, the segment is the
    // one named. The shift turns a base back into its segment number: base 12340 prints as 1234.
    if (base.Segmented && record.Address + record.Length > kSegmentBytes)
        throw ImageFormatError(path, ImageErrorKind::Address, record.Line,
                               "The record's data runs past offset FFFF of segment " +
                                   FormatHex(base.Base >> 4, 4) + "; it is not clear whether it wraps");
    const std::uint64_t first = std::uint64_t(base.Base) + record.Address;
    throw ImageFormatError(path, ImageErrorKind::Address, record.Line,
                           "The record's data runs from " + FormatHex(first, 8) + " to " +
                               FormatHex(first + record.Length - 1, 8) + ", past the top of the 32-bit address space");
}

// Where a data record's first byte lies, after checking that its bytes stay
// within its segment and below 2^32.
inline std::uint32_t PlaceData(const RecordLine& record, const AddressBase& base, const std::string& path) {
    // Widened before adding, or the sum could wrap: base FFFF0000, address FFFF and 2 bytes end at
    // 100000001, which is refused, where 32 bits would give 1. An end of exactly 100000000 passes,
    // its last byte being at FFFFFFFF.
    const std::uint64_t first = std::uint64_t(base.Base) + record.Address;
    if ((base.Segmented && record.Address + record.Length > kSegmentBytes) || first + record.Length > kAddressSpace)
        PlacementFault(record, base, path);
    return static_cast<std::uint32_t>(first);
}

// Indexes every data record with bytes, by address, and refuses two that
// give the same address. `expected` is the number of such records the scan
// found: the index takes that room once (a vector left to grow would hold up
// to twice it), and more only if the text changed in between.
std::vector<IndexedRecord> IndexRecords(SourceFile& text, RecordSyntax syntax, std::uint64_t expected) {
    RecordReader reader(text, syntax);
    std::vector<IndexedRecord> records;
    records.reserve(static_cast<std::size_t>(expected));
    AddressBase base;
    for (const RecordLine* record; (record = NextRecord(reader, text.Path())) && record->Kind != RecordKind::End;) {
        if (record->Kind == RecordKind::Base) base = {record->NewBase, record->Segmented};
        if (record->Kind != RecordKind::Data || record->Length == 0) continue;
        records.push_back({record->Offset, record->Line, PlaceData(*record, base, text.Path()), record->Address,
                           record->Length, record->Chars});
    }
    std::sort(records.begin(), records.end(), [](const IndexedRecord& a, const IndexedRecord& b) {
        return a.Address != b.Address ? a.Address < b.Address : a.Line < b.Line;
    });
    // Sorted by start, any overlap shows between neighbours.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const IndexedRecord& before = records[i - 1];
        const IndexedRecord& after = records[i];
        if (after.Address < before.EndAddress())
            throw ImageFormatError(text.Path(), ImageErrorKind::Overlap, std::min(before.Line, after.Line),
                                   std::max(before.Line, after.Line),
                                   "Both records give address " + FormatHex(after.Address, 8));
    }
    return records;
}

} // namespace

ImageLayout ScanImage(SourceFile& text, RecordSyntax syntax) {
    const std::string& path = text.Path();
    ImageLayout layout;
    std::uint64_t lowest = kAddressSpace;
    std::uint64_t highest = 0;
    bool anyRecord = false;
    bool anyData = false;
    bool ended = false;
    std::uint64_t dataRecords = 0;
    std::uint64_t recordsWithBytes = 0;
    std::uint64_t previousEnd = 0;
    std::uint64_t lastCheckpoint = 0;
    AddressBase base;
    {
        RecordReader reader(text, syntax);
        for (const RecordLine* next; !ended && (next = NextRecord(reader, path));) {
            const RecordLine& record = *next;
            anyRecord = true;
            switch (record.Kind) {
            case RecordKind::Data: {
                ++dataRecords;
                if (record.Length == 0) break;
                ++recordsWithBytes;
                const std::uint64_t first = PlaceData(record, base, path);
                const std::uint64_t end = first + record.Length;
                anyData = true;
                lowest = std::min(lowest, first);
                highest = std::max(highest, end - 1);
                if (!layout.Ascending) break;
                if (first < previousEnd) {
                    // Indexed below instead; the checkpoints are of no use.
                    layout.Ascending = false;
                    std::vector<ImageCheckpoint>().swap(layout.Checkpoints);
                    break;
                }
                if (layout.Checkpoints.empty() || record.Offset - lastCheckpoint >= kCheckpointSpacing) {
                    layout.Checkpoints.push_back({record.Offset, record.Line, static_cast<std::uint32_t>(first), base});
                    lastCheckpoint = record.Offset;
                }
                previousEnd = end;
                break;
            }
            case RecordKind::Base: base = {record.NewBase, record.Segmented}; break;
            case RecordKind::Count: {
                const int digits = record.Type == '5' ? 4 : 6;
                if (record.Address != dataRecords)
                    throw ImageFormatError(path, ImageErrorKind::Count, record.Line,
                                           "The count record gives " + FormatHex(record.Address, digits) +
                                               " data records, but " + FormatHex(dataRecords, digits) +
                                               " come before it");
                break;
            }
            case RecordKind::End:
                ended = true;
                if (reader.SkipBlankLines())
                    throw ImageFormatError(path, ImageErrorKind::AfterEnd, reader.Line(),
                                           "Text follows " + EndRecordName(syntax, record) + " on line " +
                                               std::to_string(record.Line));
                break;
            case RecordKind::Blank:
            case RecordKind::Other: break;
            }
        }
        layout.TextSize = reader.Offset();
    }

    if (!anyRecord)
        throw ImageFormatError(path, ImageErrorKind::Empty,
                               layout.TextSize == 0 ? "The file is empty" : "The file holds no records");
    if (syntax == RecordSyntax::IntelHex && !ended)
        throw ImageFormatError(path, ImageErrorKind::NoEnd, "The file ends without an end-of-file record");
    if (!anyData) throw ImageFormatError(path, ImageErrorKind::NoData, "No record in the file holds data");

    layout.Lowest = lowest;
    layout.Highest = highest;
    if (!layout.Ascending) layout.Records = IndexRecords(text, syntax, recordsWithBytes);
    return layout;
}

} // namespace vellomar
