#include "ImageSource.h"

#include "FileErrors.h"
#include "ImageScan.h"

#include <algorithm>
#include <cstring>

namespace vellomar {

namespace {

constexpr const char* kChanged = "The file changed after the image was opened";

// A record's bytes are followed by at least this much of its arena slot.
constexpr std::size_t kShortCopy = 32;
static_assert(kShortCopy <= kHexSlack);

// The image as a source: reads walk the data records in address order, one
// decoded record at a time, and fill what lies between them.
class TextImageSource final : public ImageSource {
public:
    TextImageSource(std::unique_ptr<SourceFile> text, ImageFormat format, std::byte fill, ImageLayout layout)
        : text_(std::move(text)), format_(format), fill_(fill), layout_(std::move(layout)), reader_(*text_, format) {}

    const std::string& Path() const override { return text_->Path(); }

    std::uint64_t Size() const override {
        CheckTextSize();
        return layout_.Highest + 1;
    }

    void SetPosition(std::uint64_t offset) override { position_ = offset; }

    std::size_t Read(std::span<std::byte> buffer) override;

    std::uint64_t LowestAddress() const override { return layout_.Lowest; }
    std::uint64_t HighestAddress() const override { return layout_.Highest; }
    ImageFormat Format() const override { return format_; }

private:
    void CheckTextSize() const {
        if (text_->Size() != layout_.TextSize) throw FileReadError(Path(), position_, kChanged);
    }
    void Seek(std::uint64_t address);
    [[gnu::always_inline]] inline bool NextRecord();
    [[gnu::always_inline]] inline bool NextAscendingRecord();
    bool NextIndexedRecord();
    [[noreturn]] static void Changed(std::uint64_t line) { throw RecordFault{kChanged, line}; }

    std::unique_ptr<SourceFile> text_;
    ImageFormat format_;
    std::byte fill_;
    ImageLayout layout_;
    RecordReader reader_;
    std::uint64_t position_ = 0;

    // The record stream: the current record's bytes lie at [recordStart_,
    // recordEnd_), and fill lies at [gapStart_, recordStart_) before it.
    bool streaming_ = false;
    std::uint64_t gapStart_ = 0;
    std::uint64_t recordStart_ = 0;
    std::uint64_t recordEnd_ = 0;
    const std::uint8_t* recordData_ = nullptr;
    // Ascending text: the next checkpoint the stream meets (each is checked
    // as it is met) and the base in force. Indexed: the next record.
    std::size_t next_ = 0;
    AddressBase base_;
};

std::size_t TextImageSource::Read(std::span<std::byte> buffer) {
    CheckTextSize();
    const std::uint64_t size = layout_.Highest + 1;
    if (buffer.empty() || position_ >= size) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - position_));
    const std::uint64_t stop = position_ + count;
    std::uint64_t at = position_;
    const auto out = [&] { return buffer.data() + (at - position_); };
    try {
        // Back before the stream, or past a checkpoint it has not reached
        // (quicker to start there than to decode up to it): seek.
        const bool pastCheckpoint =
            layout_.Ascending && next_ < layout_.Checkpoints.size() && at > layout_.Checkpoints[next_].Address;
        if (!streaming_ || at < gapStart_ || pastCheckpoint) Seek(at);
        while (at < stop) {
            if (at >= recordEnd_) {
                if (!NextRecord()) Changed(reader_.Line());
            } else if (at < recordStart_) {
                const std::uint64_t gap = std::min(recordStart_, stop) - at;
                std::memset(out(), static_cast<int>(fill_), static_cast<std::size_t>(gap));
                at += gap;
            } else {
                const std::uint64_t bytes = std::min(recordEnd_, stop) - at;
                // Most records are short: one fixed-size copy, which may run
                // past them into the arena's slack and into output that the
                // next bytes overwrite.
                if (bytes <= kShortCopy && stop - at >= kShortCopy)
                    std::memcpy(out(), recordData_ + (at - recordStart_), kShortCopy);
                else
                    std::memcpy(out(), recordData_ + (at - recordStart_), static_cast<std::size_t>(bytes));
                at += bytes;
            }
        }
    } catch (const RecordFault& fault) {
        streaming_ = false;
        const std::uint64_t line = fault.Line ? fault.Line : reader_.Line();
        throw FileReadError(Path(), at, std::string(kChanged) + " (line " + std::to_string(line) + ")");
    } catch (...) {
        streaming_ = false;
        throw;
    }
    position_ = stop;
    return count;
}

// Puts the stream on the first record that ends after `address`.
void TextImageSource::Seek(std::uint64_t address) {
    streaming_ = false;
    if (layout_.Ascending) {
        const auto& checkpoints = layout_.Checkpoints;
        const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), address,
                                            [](std::uint64_t a, const ImageCheckpoint& c) { return a < c.Address; });
        next_ = after == checkpoints.begin() ? 0 : static_cast<std::size_t>(after - checkpoints.begin() - 1);
        const ImageCheckpoint& from = checkpoints[next_];
        reader_.Seek(from.TextOffset, from.Line);
        base_ = from.Base;
        gapStart_ = next_ == 0 ? 0 : from.Address;
    } else {
        const auto& records = layout_.Records;
        const auto first = std::partition_point(records.begin(), records.end(),
                                                [&](const IndexedRecord& r) { return r.EndAddress() <= address; });
        next_ = static_cast<std::size_t>(first - records.begin());
        gapStart_ = next_ == 0 ? 0 : records[next_ - 1].EndAddress();
    }
    recordStart_ = recordEnd_ = gapStart_;
    streaming_ = true;
    while (recordEnd_ <= address)
        if (!NextRecord()) Changed(reader_.Line());
}

inline bool TextImageSource::NextRecord() {
    const std::uint64_t previousEnd = recordEnd_;
    if (!(layout_.Ascending ? NextAscendingRecord() : NextIndexedRecord())) return false;
    gapStart_ = previousEnd;
    return true;
}

// The next data record with bytes in the text; it must ascend as it did at
// the open, and meet each checkpoint where it was.
inline bool TextImageSource::NextAscendingRecord() {
    while (const RecordLine* next = reader_.Next()) {
        const RecordLine& record = *next;
        switch (record.Kind) {
        case RecordKind::Data: {
            if (record.Length == 0) continue;
            const std::uint64_t start = std::uint64_t(base_.Base) + record.Address;
            const std::uint64_t end = start + record.Length;
            if (next_ < layout_.Checkpoints.size() && record.Line >= layout_.Checkpoints[next_].Line) {
                const ImageCheckpoint& expected = layout_.Checkpoints[next_];
                if (record.Line != expected.Line || record.Offset != expected.TextOffset || start != expected.Address)
                    Changed(record.Line);
                ++next_;
            }
            if (start < recordEnd_ || end > layout_.Highest + 1) Changed(record.Line);
            recordStart_ = start;
            recordEnd_ = end;
            recordData_ = record.Data;
            return true;
        }
        case RecordKind::Base: base_ = {record.NewBase, record.Segmented}; continue;
        case RecordKind::End: return false;
        default: continue;
        }
    }
    return false;
}

// The next record of the index, from its own line, which must still hold it.
bool TextImageSource::NextIndexedRecord() {
    if (next_ >= layout_.Records.size()) return false;
    const IndexedRecord& expected = layout_.Records[next_++];
    reader_.Seek(expected.TextOffset, expected.Line, true);
    const RecordLine* record = reader_.Next();
    if (!record || record->Kind != RecordKind::Data || record->Offset != expected.TextOffset ||
        record->Address != expected.AddressField || record->Length != expected.Length)
        Changed(expected.Line);
    recordStart_ = expected.Address;
    recordEnd_ = expected.EndAddress();
    recordData_ = record->Data;
    return true;
}

} // namespace

const char* ImageFormatName(ImageFormat format) {
    return format == ImageFormat::IntelHex ? "Intel HEX" : "S-record";
}

std::unique_ptr<ImageSource> OpenImageSource(std::unique_ptr<SourceFile> text, ImageFormat format, std::byte fill) {
    ImageLayout layout = ScanImage(*text, format);
    return std::make_unique<TextImageSource>(std::move(text), format, fill, std::move(layout));
}

std::unique_ptr<ImageSource> OpenImageSource(const std::string& path, ImageFormat format, std::byte fill) {
    return OpenImageSource(OpenSourceFile(path), format, fill);
}

} // namespace vellomar
