#include "ChecksumPass.h"

#include "BlockSum.h"
#include "FileErrors.h"
#include "FormatHex.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vellomar {

namespace {

struct FreeDeleter {
    void operator()(std::byte* p) const { std::free(p); }
};

std::uint32_t LoadUnit(const std::byte* p, UnitWidth width) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < UnitBytes(width); ++i) value |= std::uint32_t(p[i]) << (8 * i);
    return value;
}

// Fills `block` completely unless the file ends first; returns the bytes read.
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

ChecksumReport RunChecksumPass(SourceFile& file, const ChecksumRange& range, UnitWidth width,
                               const PassProgress& progress) {
    ChecksumReport report;
    report.RangeLine = "Start from [" + FormatHex(range.Start, 8) + "]=";

    // Only bytes that exist are summed: the range is clipped to the size the
    // file has as the pass begins.
    const std::uint64_t size = file.Size();
    const std::uint64_t available = range.Start < size ? size - range.Start : 0;
    const std::uint64_t unitBytes = UnitBytes(width);
    const std::uint64_t total = std::min(range.Length, available) / unitBytes * unitBytes;
    file.SetPosition(range.Start);
    if (total == 0) return report;

    const std::unique_ptr<std::byte, FreeDeleter> buffer(
        static_cast<std::byte*>(std::aligned_alloc(64, kPassBlockBytes)));
    if (!buffer) throw std::bad_alloc();

    std::uint32_t sum = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    for (std::uint64_t done = 0; done < total;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPassBlockBytes, total - done));
        const std::size_t got = ReadBlock(file, {buffer.get(), want});
        if (got < want)
            throw FileReadError(file.Path(), range.Start + done + got,
                                "The file ended before the range did; it may have shrunk during the calculation");
        if (done == 0) first = LoadUnit(buffer.get(), width);
        sum += SumUnits(buffer.get(), want / unitBytes, width);
        done += want;
        if (done == total) last = LoadUnit(buffer.get() + want - unitBytes, width);
        if (progress && !progress(done, total)) throw PassCancelled();
    }

    const std::uint64_t lastOffset = range.Start + total - unitBytes;
    report.RangeLine += FormatHex(first, UnitDigits(width)) + " to [" + FormatHex(lastOffset, 8) + "]=" +
                        FormatHex(last, 2);
    report.Sum8 = static_cast<std::uint8_t>(sum);
    report.Sum16 = static_cast<std::uint16_t>(sum);
    report.Sum32 = sum;
    return report;
}

std::string SumLine(const ChecksumReport& report, UnitWidth addWidth) {
    switch (addWidth) {
    case UnitWidth::One: return FormatHex(report.Sum8, 2);
    case UnitWidth::Two: return FormatHex(report.Sum16, 4);
    case UnitWidth::Four: break;
    }
    return FormatHex(report.Sum32, 8);
}

} // namespace vellomar
