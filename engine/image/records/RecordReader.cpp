#include "image/records/RecordReader.h"

#include "kernels/HexDecode.h"
#include "kernels/HexDecodeKernels.h"
#include "image/records/IntelHexRecord.h"
#include "image/records/SRecordRecord.h"

namespace vellomar {

namespace {

// The line loop, written once: each instantiation below is flattened into a
// function of its own instruction set, so the decoder is inlined into the
// loop with its constants kept in registers. It calls nothing that uses
// vector registers except through Decoder.
template <hex_kernels::HexDecoder Decoder, RecordSyntax Syntax>
inline std::size_t DecodeRecords(TextCursor& cursor, RecordLine* records, std::size_t limit, std::uint8_t* bytes,
                                 std::optional<RecordFault>& fault) {
    // The position lives in locals while lines are decoded (the decoded
    // bytes' stores could otherwise be taken to change the cursor), and goes
    // back to the cursor for each refill and at the end.
    const char* line = cursor.Here();
    const char* end = cursor.End();
    bool final = cursor.Final();
    std::uint64_t number = cursor.Line();
    std::size_t count = 0;
    try {
        while (count < limit) {
            if (static_cast<std::size_t>(end - line) < TextCursor::kLookahead && !final) {
                cursor.MoveTo(line, number);
                cursor.Prepare();
                line = cursor.Here();
                end = cursor.End();
                final = cursor.Final();
            }
            if (line == end) break;
            RecordLine& record = records[count];
            std::uint8_t* recordBytes = bytes + count * kRecordBytes;
            const char* next = Syntax == RecordSyntax::IntelHex
                                   ? ParseIntelHexLine<Decoder>(line, end, final, recordBytes, record)
                                   : ParseSRecordLine<Decoder>(line, end, final, recordBytes, record);
            record.Line = number;
            record.Offset = cursor.OffsetOf(line);
            record.Chars = static_cast<std::uint16_t>(next - line);
            line = next;
            ++number;
            if (record.Kind == RecordKind::Blank) continue;
            ++count;
            if (record.Kind == RecordKind::End) break;
        }
    } catch (RecordFault& caught) {
        caught.Line = number;
        fault = std::move(caught);
    }
    cursor.MoveTo(line, number);
    Decoder::Finish();
    return count;
}

template <RecordSyntax Syntax>
std::size_t DecodeRecordsPortable(TextCursor& cursor, RecordLine* records, std::size_t limit, std::uint8_t* bytes,
                                  std::optional<RecordFault>& fault) {
    return DecodeRecords<hex_kernels::Portable, Syntax>(cursor, records, limit, bytes, fault);
}

#ifdef __x86_64__

template <RecordSyntax Syntax>
__attribute__((flatten)) std::size_t DecodeRecordsSse2(TextCursor& cursor, RecordLine* records, std::size_t limit,
                                                       std::uint8_t* bytes, std::optional<RecordFault>& fault) {
    return DecodeRecords<hex_kernels::Sse2, Syntax>(cursor, records, limit, bytes, fault);
}

template <RecordSyntax Syntax>
__attribute__((target("avx2"), flatten)) std::size_t DecodeRecordsAvx2(TextCursor& cursor, RecordLine* records,
                                                                       std::size_t limit, std::uint8_t* bytes,
                                                                       std::optional<RecordFault>& fault) {
    return DecodeRecords<hex_kernels::Avx2, Syntax>(cursor, records, limit, bytes, fault);
}

#endif

// The batch decoder that inlines the hex decoder the kernel table holds.
RecordBatchDecoder BatchDecoderFor(HexDecodeKernel hex, RecordSyntax syntax) {
    const bool intel = syntax == RecordSyntax::IntelHex;
#ifdef __x86_64__
    if (hex == DecodeHexAvx2)
        return intel ? DecodeRecordsAvx2<RecordSyntax::IntelHex> : DecodeRecordsAvx2<RecordSyntax::SRecord>;
    if (hex == DecodeHexSse2)
        return intel ? DecodeRecordsSse2<RecordSyntax::IntelHex> : DecodeRecordsSse2<RecordSyntax::SRecord>;
#else
    (void)hex;
#endif
    return intel ? DecodeRecordsPortable<RecordSyntax::IntelHex> : DecodeRecordsPortable<RecordSyntax::SRecord>;
}

} // namespace

RecordReader::RecordReader(SourceFile& text, RecordSyntax syntax)
    : cursor_(text), decode_(BatchDecoderFor(Kernels().HexDecode.Kernel, syntax)),
      records_(new RecordLine[kRecordBatch]), bytes_(new std::uint8_t[kRecordBatch * kRecordBytes]()) {}

bool RecordReader::Decode() {
    // The fault stays set when thrown, so further calls throw it again until Seek or Discard
    // clears it.
    if (fault_) throw *fault_;
    next_ = 0;
    count_ = decode_(cursor_, records_.get(), kRecordBatch, bytes_.get(), fault_);
    // With no good record before the fault there is nothing to deliver first; with, say, 5, Next
    // returns those and the following call throws above.
    if (count_ == 0 && fault_) throw *fault_;
    return count_ > 0;
}

void RecordReader::Seek(std::uint64_t offset, std::uint64_t line, std::uint64_t until) {
    cursor_.Seek(offset, line, until);
    // Equal indexes make the next call to Next decode from the new place instead of returning
    // records of the old one.
    next_ = count_ = 0;
    fault_.reset();
}

void RecordReader::Discard() {
    cursor_.Discard();
    next_ = count_ = 0;
    fault_.reset();
}

// Works on the cursor alone and leaves the batch as it is. A line that is too long also counts as
// not blank, since SkipBlankLine gives nullptr for it.
bool RecordReader::SkipBlankLines() {
    while (cursor_.Prepare()) {
        const char* next = SkipBlankLine(cursor_.Here(), cursor_.End(), cursor_.Final());
        if (!next) return true;
        cursor_.Advance(next);
    }
    return false;
}

} // namespace vellomar
