#pragma once

#include "image/records/RecordLine.h"
#include "image/records/RecordSyntax.h"
#include "vellomar/SourceFile.h"
#include "image/records/TextCursor.h"

#include <memory>
#include <optional>

namespace vellomar {

// Records decoded per batch: enough to keep the decoder's loop busy, few
// enough that their bytes stay in L1 cache until they are used.
inline constexpr std::size_t kRecordBatch = 64;

// Decodes up to `limit` records from the cursor into `records` (their bytes
// into `bytes`, kRecordBytes each), skipping blank lines and stopping after
// an end record. A line that is no valid record ends the batch with its
// fault in `fault` (Line set), the cursor left on that line.
using RecordBatchDecoder = std::size_t (*)(TextCursor& cursor, RecordLine* records, std::size_t limit,
                                           std::uint8_t* bytes, std::optional<RecordFault>& fault);

// The records of an image's text, in the order of its lines, decoded a batch
// at a time through the fastest hex decoder this CPU runs.
class RecordReader {
public:
    RecordReader(SourceFile& text, RecordSyntax syntax);

    // The next record, with its line number and text offset, or nullptr when
    // the text ends. Valid until the next call. A line that is no valid
    // record throws its RecordFault (Line set), once the records before it
    // have been taken.
    const RecordLine* Next() {
        if (next_ == count_ && !Decode()) return nullptr;
        return &records_[next_++];
    }

    // Goes to the line at text offset `offset`, numbered `line`; the text
    // is taken to end at `until` (a line start), so no more of it is read.
    void Seek(std::uint64_t offset, std::uint64_t line, std::uint64_t until = TextCursor::kWholeText);

    // Forgets every record and all text read ahead (see TextCursor::Discard).
    void Discard();

    // Right after an end record: skips blank lines, and returns true when a
    // line that is not blank follows, with Line() its number.
    bool SkipBlankLines();

    // The number of the line the cursor is on, and its text offset: after
    // the last record decoded.
    std::uint64_t Line() const { return cursor_.Line(); }
    std::uint64_t Offset() const { return cursor_.Offset(); }

private:
    bool Decode();

    TextCursor cursor_;
    RecordBatchDecoder decode_;
    std::unique_ptr<RecordLine[]> records_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::optional<RecordFault> fault_;
};

} // namespace vellomar
