#include "store/VerifyCopy.h"

#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ImageSource.h"
#include "vellomar/PaddedSource.h"
#include "vellomar/ParallelPass.h"
#include "vellomar/MessageName.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vellomar {

namespace {

constexpr std::size_t kBlock = 256 * 1024;

[[noreturn]] void Differs(const StoreJob& job, const std::string& what) {
    throw StoreError(MessageName(job.Destination) + ": the patched copy did not read back right (" + what +
                     "); nothing was replaced");
}

// Fills `buffer` from `source` at `offset`: what a read there gives, the
// rest (past the source's end) as `fill`.
void ReadBlock(SourceFile& source, std::uint64_t offset, std::span<std::byte> buffer, std::byte fill) {
    source.SetPosition(offset);
    // Reads may come back short, so this loops until the buffer is full or a read gives nothing.
    std::size_t have = 0;
    while (have < buffer.size()) {
        const std::size_t got = source.Read(buffer.subspan(have));
        if (got == 0) break;
        have += got;
    }
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(have), buffer.end(), fill);
}

// Compares the two sources over [from, to): the copy must read as the
// input except in the field, which must hold the job's bytes.
void CompareSpan(const StoreJob& job, SourceFile& input, SourceFile& copy, std::uint64_t from, std::uint64_t to,
                 std::byte fill) {
    // Both buffers are reused for each block; only the first `size` bytes count, as the last block
    // may be shorter.
    std::vector<std::byte> expected(kBlock), actual(kBlock);
    for (std::uint64_t at = from; at < to; at += kBlock) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to - at));
        ReadBlock(input, at, {expected.data(), size}, fill);
        ReadBlock(copy, at, {actual.data(), size}, fill);
        // Lays the part of the field that falls in this block over the input's bytes. With blocks
        // of 0x40000 from 0, a 4-byte field at 0x3FFFE puts two bytes at the end of the first
        // block and two at the start of the second.
        for (std::size_t i = 0; i < job.Bytes.size(); ++i) {
            const std::uint64_t address = job.Address + i;
            if (address >= at && address < at + size) expected[address - at] = job.Bytes[i];
        }
        if (!std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(size), actual.begin())) {
            // Searching the whole buffer is fine here: the test above has shown a difference
            // within `size`, and mismatch returns the first one.
            const auto where = std::mismatch(expected.begin(), expected.end(), actual.begin()).first - expected.begin();
            Differs(job, "at " + FormatHex(at + static_cast<std::uint64_t>(where), 8));
        }
    }
}

// An error met reading the temporary file back, told of the destination:
// the text that follows the temporary file's name in its message ("line 1.
// The byte count ..."), which names no file of the user's.
template <class Error>
[[noreturn]] void CopyUnreadable(const StoreJob& job, const Error& error, const std::string& copy) {
    std::string what = error.what();
    const std::string name = QuotedMessageName(copy);
    const std::size_t at = what.find(name);
    if (at != std::string::npos) what = what.substr(at + name.size());
    for (const std::string_view lead : {" at ", ". "})
        if (what.starts_with(lead)) what.erase(0, lead.size());
    Differs(job, what);
}

void CheckCopy(const StoreJob& job, const std::string& copy) {
    const std::uint64_t fieldEnd = job.Address + job.Bytes.size();
    const ImageFormat& format = job.Format ? *job.Format : BinaryFormat();
    const std::unique_ptr<SourceFile> input = format.Open(OpenSourceFile(job.Input), job.Settings.Fill);
    const std::unique_ptr<SourceFile> patched = format.Open(OpenSourceFile(copy), job.Settings.Fill);
    if (!format.Image) {
        const std::uint64_t size = input->Size();
        if (patched->Size() != std::max(size, fieldEnd)) Differs(job, "its size");
        CompareSpan(job, *input, *patched, 0, std::max(size, fieldEnd), job.Settings.Fill);
    } else {
        const auto& before = static_cast<const ImageSource&>(*input);
        const auto& after = static_cast<const ImageSource&>(*patched);
        const std::uint64_t lowest = std::min(before.LowestAddress(), job.Address);
        const std::uint64_t highest = std::max(before.HighestAddress(), fieldEnd - 1);
        if (after.LowestAddress() != lowest || after.HighestAddress() != highest)
            Differs(job, "its lowest or highest address");
        CompareSpan(job, *input, *patched, lowest, highest + 1, job.Settings.Fill);
    }
    const std::uint64_t end = job.Range.Start + std::min(job.Range.Length, UINT64_MAX - job.Range.Start);
    PaddedSource padded(*patched, job.Pad ? end : 0, job.Settings.Fill);
    const ChecksumReport again = RunParallelChecksumPass(padded, job.Range, job.Settings, 0);
    if (again != job.Report)
        throw StoredValueNotOwn(MessageName(job.Destination) +
                                    ": over the copy the same calculation gives another value than the one stored; "
                                    "nothing was written",
                                again);
}

} // namespace

// Every error of reading the copy is told of the destination as given: the
// temporary file's name means nothing to the user and is gone by then.
void VerifyCopy(const StoreJob& job, const std::string& copy) {
    try {
        CheckCopy(job, copy);
    } catch (const ImageFormatError& error) {
        if (error.Path() != copy) throw;
        CopyUnreadable(job, error, copy);
    } catch (const FileOpenError& error) {
        if (error.Path() != copy) throw;
        CopyUnreadable(job, error, copy);
    } catch (const FileReadError& error) {
        if (error.Path() != copy) throw;
        CopyUnreadable(job, error, copy);
    }
}

} // namespace vellomar
