#include "vellomar/ChecksumPass.h"

#include "kernels/BlockSum.h"
#include "vellomar/FileErrors.h"
#include "pass/PassInternal.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace vellomar {

namespace {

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

} // namespace

ChecksumReport RunChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                               const PassProgress& progress) {
    // Only bytes that exist are summed: the range is clipped to the size the
    // file has as the pass begins. A stream has no size; it is clipped where
    // it ends.
    const std::optional<std::uint64_t> size = file.IsStream() ? std::nullopt : std::optional(file.Size());
    return detail::RunSinglePass(file, range, settings, size, progress);
}

ChecksumReport detail::RunSinglePass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                     std::optional<std::uint64_t> size, const PassProgress& progress) {
    const std::uint64_t unitBytes = UnitBytes(settings.Read);
    ChecksumReport report;
    report.Start = range.Start;
    report.Read = settings.Read;

    const bool stream = !size;
    const std::uint64_t length = stream ? range.Length : ClippedLength(range, *size);
    if (!stream) report.Length = length;
    const std::uint64_t total = length / unitBytes * unitBytes;
    file.SetPosition(range.Start);
    // A stream's clipped length counts the trailing bytes that exist but do
    // not fill a unit, as a file's does; they are read to find out.
    const auto countStreamTail = [&](std::uint64_t summed) {
        std::byte tail[8];
        report.Length = summed + ReadBlock(file, {tail, static_cast<std::size_t>(length - total)});
    };
    const detail::PassDigest digest(settings);
    ChecksumState state = digest.Start();
    if (total == 0) {
        if (stream) countStreamTail(0);
        digest.Finish(report, state);
        return report;
    }

    const detail::BlockBuffer buffer;
    const std::uint64_t end = total > UINT64_MAX - range.Start ? UINT64_MAX : range.Start + total;
    const detail::ExcludedSpans exclusions(settings.Excluded, range.Start, end, settings.Fill);

    std::uint64_t done = 0;
    for (bool ended = false; done < total && !ended;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPassBlockBytes, total - done));
        const std::size_t got = ReadBlock(file, {buffer.get(), want});
        if (got < want) {
            if (!stream) throw FileReadError::Shrank(file.Path(), range.Start + done + got);
            report.Length = done + got;
            want = got / unitBytes * unitBytes;
            ended = true;
        }
        if (want == 0) break;
        const std::uint64_t offset = range.Start + done;
        exclusions.Apply(buffer.get(), offset, want);
        if (done == 0) report.First = UnitRead{offset, LoadUnit(buffer.get(), settings.Read, settings.Order)};
        report.Last = UnitRead{offset + want - unitBytes,
                               LoadUnit(buffer.get() + want - unitBytes, settings.Read, settings.Order)};
        digest.Add(buffer.get(), want, state);
        done += want;
        if (progress && !progress(done, stream ? 0 : total)) throw PassCancelled();
    }
    if (stream && done == total) countStreamTail(total);

    report.Units = done / unitBytes;
    digest.Finish(report, state);
    return report;
}

} // namespace vellomar
