#pragma once

#include "vellomar/ChecksumPass.h"

#include <algorithm>
#include <span>

namespace vellomar::testing {

// The pass written the slow, obvious way: one byte at a time straight from
// the bytes, clipped to their end, each byte checked against every excluded
// range. Every fast path must agree with it.
inline ChecksumReport ReferencePass(std::span<const std::byte> bytes, ChecksumRange range, const PassSettings& settings) {
    const std::uint64_t w = UnitBytes(settings.Read);
    const std::uint64_t available = range.Start < bytes.size() ? bytes.size() - range.Start : 0;
    const std::uint64_t length = std::min(range.Length, available);
    const auto byteAt = [&](std::uint64_t offset) {
        for (const ChecksumRange& excluded : settings.Excluded)
            if (offset >= excluded.Start && offset - excluded.Start < excluded.Length) return settings.Fill;
        return bytes[offset];
    };
    ChecksumReport report;
    report.Start = range.Start;
    report.Length = length;
    report.Read = settings.Read;
    report.Units = length / w;
    for (std::uint64_t k = 0; k < report.Units; ++k) {
        const std::uint64_t offset = range.Start + k * w;
        std::uint64_t value = 0;
        for (std::uint64_t b = 0; b < w; ++b) {
            const std::uint64_t byte = std::to_integer<std::uint64_t>(byteAt(offset + b));
            value |= byte << (8 * (settings.Order == ByteOrder::Little ? b : w - 1 - b));
        }
        report.Sum += value;
        if (k == 0) report.First = UnitRead{offset, value};
        report.Last = UnitRead{offset, value};
    }
    return report;
}

} // namespace vellomar::testing
