#include "ChecksumPass.h"

#include "BlockSum.h"
#include "FileErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace vellomar {

namespace {

struct FreeDeleter {
    void operator()(std::byte* p) const { std::free(p); }
};

// Fills `block` completely unless the source ends first; returns the bytes read.
std::size_t ReadBlock(SourceFile& file, std::span<std::byte> block) {
    std::size_t filled = 0;
    while (filled < block.size()) {
        const std::size_t got = file.Read(block.subspan(filled));
        if (got == 0) break;
        filled += got;
    }
    return filled;
}

// The excluded ranges that touch [begin, end), clipped to it, sorted and
// with overlapping or adjacent ones merged, as [first, last) pairs.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ExcludedWithin(const std::vector<ByteRange>& excluded,
                                                                     std::uint64_t begin, std::uint64_t end) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const ByteRange& range : excluded) {
        // Saturating: an exclusion may reach past the end of the 64-bit space.
        const std::uint64_t last = range.Length > UINT64_MAX - range.Start ? UINT64_MAX : range.Start + range.Length;
        const std::uint64_t from = std::max(range.Start, begin), to = std::min(last, end);
        if (from < to) spans.emplace_back(from, to);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

// Overwrites the excluded bytes of one block, which holds the bytes from
// `offset` on. Blocks come in order, so `next` only moves forward.
class Exclusions {
public:
    Exclusions(const std::vector<ByteRange>& excluded, std::uint64_t begin, std::uint64_t end, std::byte fill)
        : spans_(ExcludedWithin(excluded, begin, end)), fill_(fill) {}

    void Apply(std::byte* block, std::uint64_t offset, std::size_t bytes) {
        const std::uint64_t end = offset + bytes;
        while (next_ < spans_.size() && spans_[next_].second <= offset) ++next_;
        for (std::size_t k = next_; k < spans_.size() && spans_[k].first < end; ++k) {
            const std::uint64_t from = std::max(spans_[k].first, offset), to = std::min(spans_[k].second, end);
            std::memset(block + (from - offset), static_cast<int>(fill_), static_cast<std::size_t>(to - from));
        }
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans_;
    std::byte fill_;
    std::size_t next_ = 0;
};

} // namespace

ChecksumReport RunChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                               const PassProgress& progress) {
    const std::uint64_t unitBytes = UnitBytes(settings.Read);
    ChecksumReport report;
    report.Start = range.Start;
    report.Read = settings.Read;

    // Only bytes that exist are summed: the range is clipped to the size the
    // file has as the pass begins. A stream has no size; it is clipped where
    // it ends.
    const bool stream = file.IsStream();
    std::uint64_t length = range.Length;
    if (!stream) {
        const std::uint64_t size = file.Size();
        length = std::min(length, range.Start < size ? size - range.Start : 0);
        report.Length = length;
    }
    const std::uint64_t total = length / unitBytes * unitBytes;
    file.SetPosition(range.Start);
    // A stream's clipped length counts the trailing bytes that exist but do
    // not fill a unit, as a file's does; they are read to find out.
    const auto countStreamTail = [&](std::uint64_t summed) {
        std::byte tail[8];
        report.Length = summed + ReadBlock(file, {tail, static_cast<std::size_t>(length - total)});
    };
    if (total == 0) {
        if (stream) countStreamTail(0);
        return report;
    }

    const std::unique_ptr<std::byte, FreeDeleter> buffer(
        static_cast<std::byte*>(std::aligned_alloc(64, kPassBlockBytes)));
    if (!buffer) throw std::bad_alloc();
    const std::uint64_t end = total > UINT64_MAX - range.Start ? UINT64_MAX : range.Start + total;
    Exclusions exclusions(settings.Excluded, range.Start, end, settings.Fill);

    std::uint64_t sum = 0;
    std::uint64_t done = 0;
    for (bool ended = false; done < total && !ended;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPassBlockBytes, total - done));
        const std::size_t got = ReadBlock(file, {buffer.get(), want});
        if (got < want) {
            if (!stream)
                throw FileReadError(file.Path(), range.Start + done + got,
                                    "The file ended before the range did; it may have shrunk during the calculation");
            report.Length = done + got;
            want = got / unitBytes * unitBytes;
            ended = true;
        }
        if (want == 0) break;
        const std::uint64_t offset = range.Start + done;
        exclusions.Apply(buffer.get(), offset, want);
        if (done == 0) report.First = UnitRead{offset, LoadUnit(buffer.get(), settings.Read, settings.Order)};
        sum += SumUnits(buffer.get(), want / unitBytes, settings.Read, settings.Order);
        report.Last = UnitRead{offset + want - unitBytes,
                               LoadUnit(buffer.get() + want - unitBytes, settings.Read, settings.Order)};
        done += want;
        if (progress && !progress(done, stream ? 0 : total)) throw PassCancelled();
    }
    if (stream && done == total) countStreamTail(total);

    report.Units = done / unitBytes;
    report.Sum = sum;
    return report;
}

} // namespace vellomar
