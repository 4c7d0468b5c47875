#include "vellomar/ImageSource.h"

#include "vellomar/FileErrors.h"
#include "vellomar/ImageFormatError.h"
#include "image/ImageScan.h"
#include "image/RecordWindow.h"
#include "image/records/SpareBytes.h"

#include <algorithm>
#include <cstring>

namespace vellomar {

namespace {

// The image as a source. When the text's data records ascend, a read walks
// them in text order from the checkpoint at or below its start, one decoded
// record at a time, and fills what lies between them. Otherwise a read goes
// through a window of the image that is loaded from the index (see
// RecordWindow).
class TextImageSource final : public ImageSource {
public:
    TextImageSource(std::unique_ptr<SourceFile> text, RecordSyntax syntax, const ImageFormat& format, std::byte fill,
                    ImageLayout layout, WindowLimits limits)
        : text_(std::move(text)), format_(format), fill_(fill), layout_(std::move(layout)), reader_(*text_, syntax),
          window_(layout_.Records, fill, limits) {}

    const std::string& Path() const override { return text_->Path(); }

    std::uint64_t Size() const override {
        CheckTextSize();
        return layout_.Highest + 1;
    }

    void SetPosition(std::uint64_t offset) override { position_ = offset; }

    std::size_t Read(std::span<std::byte> buffer) override;

    std::uint64_t LowestAddress() const override { return layout_.Lowest; }
    std::uint64_t HighestAddress() const override { return layout_.Highest; }
    const ImageFormat& Format() const override { return format_; }

    bool HoldsData(const ChecksumRange& range) override;

private:
    void CheckTextSize() const {
        if (text_->Size() != layout_.TextSize) throw FileReadError::Changed(Path(), position_);
    }
    // Carries the line to Read, which makes it a FileReadError.
    [[noreturn]] static void Changed(std::uint64_t line) { throw RecordFault{.Reason = {}, .Line = line}; }
    void Forget() {
        streaming_ = false;
        reader_.Discard();
        window_.Forget();
    }

    // Fill [at, stop) of the image into `out`; `at` advances as bytes are
    // delivered, so a failure names the address it stopped at.
    void ReadAscending(std::byte* out, std::uint64_t& at, std::uint64_t stop);

    void SeekAscending(std::uint64_t address);
    [[gnu::always_inline]] inline bool NextAscendingRecord();

    std::unique_ptr<SourceFile> text_;
    const ImageFormat& format_;
    std::byte fill_;
    ImageLayout layout_;
    RecordReader reader_;
    std::uint64_t position_ = 0;

    // The ascending record stream: the current record's bytes lie at
    // [recordStart_, recordEnd_), fill lies at [gapStart_, recordStart_)
    // before it; next_ is the next checkpoint the stream meets (each is
    // checked as it is met), base_ the base in force.
    bool streaming_ = false;
    std::uint64_t gapStart_ = 0;
    std::uint64_t recordStart_ = 0;
    std::uint64_t recordEnd_ = 0;
    const std::uint8_t* recordData_ = nullptr;
    std::size_t next_ = 0;
    AddressBase base_;

    // The records out of order: the window they are read through.
    RecordWindow window_;
};

std::size_t TextImageSource::Read(std::span<std::byte> buffer) {
    CheckTextSize();
    const std::uint64_t size = layout_.Highest + 1;
    if (buffer.empty() || position_ >= size) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - position_));
    const std::uint64_t stop = position_ + count;
    std::uint64_t at = position_;
    try {
        if (layout_.Ascending)
            ReadAscending(buffer.data(), at, stop);
        else
            window_.Read(reader_, buffer.data(), at, stop);
    } catch (const RecordFault& fault) {
        // What the reader holds came from the changed text; the next read
        // starts afresh.
        Forget();
        throw FileReadError::Changed(Path(), at, fault.Line);
    } catch (...) {
        Forget();
        throw;
    }
    position_ = stop;
    return count;
}

bool TextImageSource::HoldsData(const ChecksumRange& range) {
    CheckTextSize();
    const std::uint64_t end = range.Start + std::min(range.Length, UINT64_MAX - range.Start);
    if (range.Length == 0 || range.Start > layout_.Highest || end <= layout_.Lowest) return false;
    if (!layout_.Ascending) {
        // The index is by address: the first record ending after the start
        // is the only one that can begin before the end.
        const auto& records = layout_.Records;
        const auto first = std::upper_bound(records.begin(), records.end(), range.Start,
                                            [](std::uint64_t a, const IndexedRecord& r) { return a < r.EndAddress(); });
        return first != records.end() && first->Address < end;
    }
    // A start at or below the highest address has a record ending after it;
    // the stream stops on the first such record.
    try {
        SeekAscending(range.Start);
    } catch (const RecordFault& fault) {
        Forget();
        throw FileReadError::Changed(Path(), range.Start, fault.Line);
    } catch (...) {
        Forget();
        throw;
    }
    return recordStart_ < end;
}

void TextImageSource::ReadAscending(std::byte* out, std::uint64_t& at, std::uint64_t stop) {
    const std::uint64_t first = at;
    // Back before the stream, or past a checkpoint it has not reached
    // (quicker to start there than to decode up to it): seek.
    const bool pastCheckpoint = next_ < layout_.Checkpoints.size() && at > layout_.Checkpoints[next_].Address;
    if (!streaming_ || at < gapStart_ || pastCheckpoint) SeekAscending(at);
    while (at < stop) {
        if (at >= recordEnd_) {
            gapStart_ = recordEnd_;
            if (!NextAscendingRecord()) Changed(reader_.Line());
        } else if (at < recordStart_) {
            const std::uint64_t gap = std::min(recordStart_, stop) - at;
            std::memset(out + (at - first), static_cast<int>(fill_), static_cast<std::size_t>(gap));
            at += gap;
        } else {
            const std::uint64_t bytes = std::min(recordEnd_, stop) - at;
            // Most records are short: one fixed-size copy, which may run past
            // them into the arena's slack and into output that the next
            // bytes overwrite.
            if (bytes <= kShortCopy && stop - at >= kShortCopy)
                std::memcpy(out + (at - first), recordData_ + (at - recordStart_), kShortCopy);
            else
                std::memcpy(out + (at - first), recordData_ + (at - recordStart_), static_cast<std::size_t>(bytes));
            at += bytes;
        }
    }
}

// Puts the stream on the first record that ends after `address`.
void TextImageSource::SeekAscending(std::uint64_t address) {
    streaming_ = false;
    const auto& checkpoints = layout_.Checkpoints;
    const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), address,
                                        [](std::uint64_t a, const ImageCheckpoint& c) { return a < c.Address; });
    next_ = after == checkpoints.begin() ? 0 : static_cast<std::size_t>(after - checkpoints.begin() - 1);
    const ImageCheckpoint& from = checkpoints[next_];
    reader_.Seek(from.TextOffset, from.Line);
    base_ = from.Base;
    gapStart_ = recordStart_ = recordEnd_ = next_ == 0 ? 0 : from.Address;
    streaming_ = true;
    while (recordEnd_ <= address) {
        gapStart_ = recordEnd_;
        if (!NextAscendingRecord()) Changed(reader_.Line());
    }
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

} // namespace

std::unique_ptr<ImageSource> OpenRecordImage(std::unique_ptr<SourceFile> text, RecordSyntax syntax,
                                             const ImageFormat& format, std::byte fill, WindowLimits limits) {
    // The text is read more than once, at the open and again at every read,
    // and its size is checked each time; a stream gives neither.
    try {
        if (text->IsStream())
            throw ImageFormatError(text->Path(), ImageErrorKind::Stream,
                                   text->Path() == "-"
                                       ? "An Intel HEX or S-record image cannot be read from a stream such as "
                                         "standard input; name the file"
                                       : "An Intel HEX or S-record image cannot be read from a stream (a pipe, a "
                                         "device, or a file that gives no size), which reads only once; copy it to "
                                         "a regular file first");
        ImageLayout layout = ScanImage(*text, syntax);
        return std::make_unique<TextImageSource>(std::move(text), syntax, format, fill, std::move(layout), limits);
    } catch (ImageFormatError& e) {
        e.SetFormat(format);
        throw;
    }
}

} // namespace vellomar
